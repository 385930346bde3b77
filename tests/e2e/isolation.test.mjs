// The isolation page in headless Chromium against the real back end: it says that it keeps records
// only and shows no invented figures; a sandbox made through the in-page name question starts and
// lists its own events; what the back end has no command for (deleting, saving a configuration,
// making or changing a profile) is offered disabled with its reason.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, commandValue, openDialogOf, openPage, servedProgram, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

const RECORDS_ONLY =
  'Records only: sandboxes, containers and isolated processes are kept as records; nothing is started, confined or measured on this computer.';
const INVENTED = ['45%', '67%', '512MB', '1.2GB', '2.3 MB/s', '0 MB/s', 'Sandbox 1', 'Container A'];

describe('the isolation page', () => {
  const suite = servedProgram(binary);

  async function isolationPage() {
    const { page, consoleLines } = await openPage(suite.chromium.browser);
    await page.goto(`${suite.backEnd.origin}/isolation#token=${suite.backEnd.token}`);
    await booted(page);
    await page.getByRole('tab', { name: 'Dashboard' }).waitFor();
    return { page, consoleLines };
  }

  // A disabled button and the reason it gives as its title.
  const disabledWithReason = async (button) => [await button.isDisabled(), await button.getAttribute('title')];

  // A card's configuration panel shows its settings, offers no Save that could work, and closes.
  async function configurationUnsaved(card) {
    await card.getByRole('button', { name: 'Configure' }).click();
    const panel = card.getByTestId('configure-panel');
    assert.deepEqual(await disabledWithReason(panel.getByRole('button', { name: 'Save' })), [
      true,
      'Not available: these settings cannot be changed in this version',
    ]);
    await panel.getByRole('button', { name: 'Close' }).click();
    await panel.waitFor({ state: 'detached' });
  }

  // Answers the page's question for `label` with `text`, or cancels it when `text` is null.
  async function answer(page, label, text) {
    const dialog = await openDialogOf(page);
    assert.equal(dialog.type(), 'prompt');
    assert.equal(dialog.message().split('\n')[1], label);
    if (text === null) return dialog.dismiss();
    await dialog.accept(text);
  }
  const noDialog = async (page) => assert.equal(await page.getByTestId('dialog').count(), 0, 'no message was shown');

  test('says it keeps records only and shows no invented figures', async () => {
    const { page } = await isolationPage();
    assert.equal(await page.title(), 'Process Isolation - Halvorix Suite');
    assert.equal((await page.getByTestId('records-only').textContent()).trim(), RECORDS_ONLY);
    assert.equal(await page.getByText('Not measured', { exact: true }).count(), 3);
    const text = await page.getByTestId('isolation-page').textContent();
    for (const figure of INVENTED) assert.ok(!text.includes(figure), `shows "${figure}"`);
  });

  test('a sandbox from the File Analysis card starts, lists its events and is not deleted', async () => {
    const { page, consoleLines } = await isolationPage();
    await page.getByRole('tab', { name: 'Profiles' }).click();
    const analysis = page.getByTestId('profile-card').filter({ hasText: 'File Analysis' });
    await analysis.getByRole('button', { name: 'Create Sandbox' }).click();
    await answer(page, 'Sandbox name', null);
    assert.deepEqual(await commandValue(suite.backEnd, 'get_sandboxes'), []);

    await analysis.getByRole('button', { name: 'Create Sandbox' }).click();
    await answer(page, 'Sandbox name', 'Lab <b>1</b>');
    await page.getByRole('tab', { name: 'Sandboxes' }).click();
    const card = page.getByTestId('sandbox-card');
    await card.getByText('Lab <b>1</b>').waitFor();
    for (const text of ['Isolation: Strict', '0.5 cores', '512 MB', '256 MB'])
      await card.getByText(text).first().waitFor();
    assert.equal(await card.getByTestId('status').textContent(), 'Created');
    await card.getByRole('button', { name: 'Start' }).click();
    await until(async () => (await card.getByTestId('status').textContent()) === 'Running', 'Running');
    await card.getByRole('button', { name: 'Stop' }).waitFor();

    await card.getByRole('button', { name: 'View Logs' }).click();
    const logs = card.getByTestId('log-panel');
    await logs.getByText(/\] Sandbox 'Lab <b>1<\/b>' started$/).waitFor();
    const lines = await logs.locator('p').allTextContents();
    assert.equal(lines.length, 2);
    assert.match(lines[0], /^\[.+\] Sandbox 'Lab <b>1<\/b>' created with profile 'File Analysis'$/);

    await configurationUnsaved(card);

    assert.deepEqual(await disabledWithReason(card.getByRole('button', { name: 'Delete' })), [
      true,
      'Not available: this version cannot delete a sandbox',
    ]);
    await noDialog(page);
    assert.ok(!consoleLines.some((line) => line.startsWith('error:')), consoleLines.join('\n'));
    assert.equal((await commandValue(suite.backEnd, 'get_sandboxes')).length, 1);
  });

  test('profiles cannot be made or changed, and say so; a container shows its image', async () => {
    const { page } = await isolationPage();
    await page.getByRole('tab', { name: 'Profiles' }).click();
    assert.deepEqual(await disabledWithReason(page.getByRole('button', { name: 'Create Profile' })), [
      true,
      'Not available: this version keeps only its built-in profiles',
    ]);
    const profiles = page.getByTestId('profile-card');
    assert.equal(await profiles.count(), 3);
    assert.deepEqual(await disabledWithReason(profiles.first().getByRole('button', { name: 'Edit Profile' })), [
      true,
      'Not available: this version cannot change a profile',
    ]);

    await page.getByRole('tab', { name: 'Containers' }).click();
    await page.getByRole('button', { name: 'Create Container' }).click();
    await answer(page, 'Container name', 'Web');
    await answer(page, 'Container image', 'nginx:1.27');
    const card = page.getByTestId('container-card');
    await card.getByText('Image: nginx:1.27').waitFor();
    const [stored] = await commandValue(suite.backEnd, 'get_containers');
    assert.deepEqual([stored.name, stored.image, stored.status], ['Web', 'nginx:1.27', 'Created']);
    await configurationUnsaved(card);
    await noDialog(page);
  });
});
