// The isolation page in headless Chromium against the real back end: it says that it keeps records
// only and shows no invented figures; a sandbox made through the in-page name question starts and
// lists its own events; a configuration's Save closes its panel; the calls the back end has no
// handler for are shown as failures.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, commandValue, openPage, servedProgram, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

const RECORDS_ONLY =
  'Records only: sandboxes, containers and isolated processes are kept as records; nothing is started, confined or measured on this computer.';
const INVENTED = ['45%', '67%', '512MB', '1.2GB', '2.3 MB/s', '0 MB/s', 'Sandbox 1', 'Container A'];

describe('the isolation page', () => {
  const suite = servedProgram(binary);

  async function isolationPage() {
    const { page, consoleLines } = await openPage(suite.chromium.browser);
    const alerts = [];
    page.on('dialog', async (dialog) => {
      alerts.push(dialog.message());
      await dialog.accept();
    });
    await page.goto(`${suite.backEnd.origin}/isolation#token=${suite.backEnd.token}`);
    await booted(page);
    await page.getByRole('tab', { name: 'Dashboard' }).waitFor();
    return { page, alerts, consoleLines };
  }
  const alertSaying = (alerts, text) => until(() => alerts.at(-1) === text, `the alert "${text}"`);

  // Save in a card's configuration panel closes the panel and says that nothing was saved.
  async function saveConfiguration(card, alerts) {
    await card.getByRole('button', { name: 'Configure' }).click();
    const panel = card.getByTestId('configure-panel');
    await panel.getByRole('button', { name: 'Save' }).click();
    await alertSaying(alerts, 'Configuration not saved: these settings cannot be changed');
    await panel.waitFor({ state: 'detached' });
  }

  // Answers the in-page question with `text`, or cancels it when `text` is null.
  async function answer(page, label, text) {
    const dialog = page.getByTestId('confirm-dialog');
    await dialog.getByLabel(label).waitFor();
    if (text === null) return dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.getByLabel(label).fill(text);
    await dialog.getByRole('button', { name: 'OK' }).click();
  }

  test('says it keeps records only and shows no invented figures', async () => {
    const { page } = await isolationPage();
    assert.equal(await page.title(), 'Process Isolation - Halvorix Suite');
    assert.equal(await page.getByTestId('records-only').textContent(), RECORDS_ONLY);
    assert.equal(await page.getByText('Not measured', { exact: true }).count(), 3);
    const text = await page.getByTestId('isolation-page').textContent();
    for (const figure of INVENTED) assert.ok(!text.includes(figure), `shows "${figure}"`);
  });

  test('a sandbox from the File Analysis card starts, lists its events and is not deleted', async () => {
    const { page, alerts, consoleLines } = await isolationPage();
    await page.getByRole('tab', { name: 'Profiles' }).click();
    const analysis = page.getByTestId('profile-card').filter({ hasText: 'File Analysis' });
    await analysis.getByRole('button', { name: 'Create Sandbox' }).click();
    await answer(page, 'Enter sandbox name:', null);
    await page.getByTestId('confirm-dialog').waitFor({ state: 'detached' });
    assert.deepEqual(await commandValue(suite.backEnd, 'get_sandboxes'), []);

    await analysis.getByRole('button', { name: 'Create Sandbox' }).click();
    await answer(page, 'Enter sandbox name:', 'Lab <b>1</b>');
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

    await saveConfiguration(card, alerts);

    await card.getByRole('button', { name: 'Delete' }).click();
    await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Delete' }).click();
    await alertSaying(alerts, 'Failed to delete sandbox');
    assert.equal(await page.getByTestId('sandbox-card').count(), 1);
    assert.ok(consoleLines.some((line) => line.startsWith('error: Failed to delete sandbox:')));
    assert.equal((await commandValue(suite.backEnd, 'get_sandboxes')).length, 1);
  });

  test('a refused profile keeps its form; a container shows its image', async () => {
    const { page, alerts } = await isolationPage();
    await page.getByRole('tab', { name: 'Profiles' }).click();
    await page.getByRole('button', { name: 'Create Profile' }).first().click();
    const form = page.getByTestId('profile-form');
    await form.getByLabel('Profile Name').fill('High Security');
    await form.getByRole('button', { name: 'Create Profile' }).click();
    await alertSaying(alerts, 'Failed to create profile');
    assert.equal(await form.getByLabel('Profile Name').inputValue(), 'High Security');
    assert.equal(await page.getByTestId('profile-card').count(), 3);

    await page.getByRole('tab', { name: 'Containers' }).click();
    await page.getByRole('button', { name: 'Create Container' }).click();
    await answer(page, 'Enter container name:', 'Web');
    await answer(page, 'Enter container image:', 'nginx:1.27');
    const card = page.getByTestId('container-card');
    await card.getByText('Image: nginx:1.27').waitFor();
    const [stored] = await commandValue(suite.backEnd, 'get_containers');
    assert.deepEqual([stored.name, stored.image, stored.status], ['Web', 'nginx:1.27', 'Created']);
    await saveConfiguration(card, alerts);
  });
});
