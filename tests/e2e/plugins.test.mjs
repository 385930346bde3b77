// The plugins page in headless Chromium against the real program: the catalogue's counters, cards
// and dialog, the switches and uninstall reaching the back end, failures shown on the page, and
// manifests from outside (hostile names and homepages) shown without running or linking anything.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, callCommand, commandValue, leftEdgesOf, openDialogOf, openPage, servedBackEnd, sharedBrowser, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

const manifest = (fields) => ({
  name: 'Extra',
  version: '2.0',
  description: 'An installed record',
  author: 'Tester',
  category: 'reporting',
  permissions: [],
  min_app_version: '0.1.0',
  entry_point: 'main.wasm',
  ...fields,
});

describe('the plugins page', () => {
  const chromium = sharedBrowser();
  const suite = servedBackEnd(binary);

  async function pluginsPage() {
    const { page, consoleLines } = await openPage(chromium.browser);
    await page.goto(`${suite.backEnd.origin}/plugins#token=${suite.backEnd.token}`);
    await booted(page);
    await page.getByTestId('plugins-page').waitFor();
    await page.locator('[data-testid^="plugin-card-"]').first().waitFor();
    return { page, consoleLines };
  }
  const install = (fields) => commandValue(suite.backEnd, 'install_plugin', { manifest: manifest(fields) });
  const plugins = () => commandValue(suite.backEnd, 'get_plugins');
  const byName = async (name) => (await plugins()).find((p) => p.name === name);
  const card = (page, id) => page.getByTestId(`plugin-card-${id}`);
  const counter = (page, id) => page.getByTestId(`plugins-count-${id}-value`).textContent();

  async function openDetails(page, id) {
    await card(page, id).getByRole('button', { name: 'Details' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    return dialog;
  }

  test('a fresh process shows the five built-ins, counted 5, 2 and 3, with what they are', async () => {
    const { page } = await pluginsPage();
    assert.equal(await page.title(), 'Plugins - Halvorix Suite');
    assert.equal(await page.locator('[data-testid^="plugin-card-"]').count(), 5);
    assert.deepEqual([await counter(page, 'installed'), await counter(page, 'active'), await counter(page, 'inactive')], ['5', '2', '3']);
    await page.getByText('Plugins here are catalogue records: Halvorix Suite runs no plugin code and contacts no plugin service. Changes last until the program closes.').waitFor();
    // The project has no public pages: no marketplace, no project links.
    assert.equal(await page.getByText('Browse Marketplace').count(), 0);

    const virusTotal = await byName('VirusTotal Scanner');
    const dialog = await openDetails(page, virusTotal.id);
    assert.equal(await dialog.getByTestId('plugin-figure-invocations-value').textContent(), '1247');
    assert.equal(await dialog.getByTestId('plugin-figure-response-value').textContent(), '45ms');
    assert.equal(await dialog.getByTestId('plugin-figure-errors-value').textContent(), '3');
    await dialog.getByText('Fixed sample figures: no plugin code runs, so nothing is measured.').waitFor();
    await dialog.getByText('Plugin is running normally').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  test('five permissions show three badges and "+2 more" on the card, all five in the dialog', async () => {
    const permissions = ['file_system_read', 'file_system_write', 'network_access', 'system_info', 'process_list'];
    const { id } = await install({ name: 'Five Permissions', permissions });
    const { page } = await pluginsPage();
    const badges = card(page, id).getByTestId('permission-badge');
    assert.deepEqual(await badges.allTextContents(), ['File System Read', 'File System Write', 'Network Access']);
    assert.equal(await card(page, id).getByTestId('permission-more').textContent(), '+2 more');
    const dialog = await openDetails(page, id);
    assert.equal(await dialog.getByTestId('permission-badge').count(), 5);
    await dialog.getByText('Process List').waitFor();
  });

  test('only an absolute http(s) homepage becomes a link', async () => {
    const cases = [
      ['javascript:window.__owned=1', null],
      ['data:text/html,<script>window.__owned=1</script>', null],
      ['mailto:someone@example.org', null],
      ['https://example.org/plugin', 'https://example.org/plugin'],
    ];
    const ids = [];
    for (const [homepage] of cases) ids.push((await install({ name: `Home ${homepage.slice(0, 6)}`, homepage })).id);
    const { page } = await pluginsPage();
    for (const [i, [homepage, href]] of cases.entries()) {
      const links = card(page, ids[i]).getByTestId('plugin-homepage');
      if (href === null) {
        assert.equal(await links.count(), 0, homepage);
      } else {
        assert.equal(await links.getAttribute('href'), href);
        assert.equal(await links.getAttribute('rel'), 'noopener noreferrer');
      }
    }
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });

  test('the card switch and the dialog switch change the back end; the dialog reads its figures again', async () => {
    const { id } = await install({ name: 'Switched' });
    const { page } = await pluginsPage();
    await card(page, id).getByRole('switch', { name: 'Switched' }).click();
    await until(async () => (await byName('Switched')).enabled === true, 'the card switch reaching the back end');
    await until(async () => (await counter(page, 'active')) === String((await plugins()).filter((p) => p.enabled).length), 'the counters');

    const dialog = await openDetails(page, id);
    await dialog.getByText('Plugin is running normally').waitFor();
    await dialog.getByRole('switch', { name: 'Enabled' }).click();
    await dialog.getByText('Plugin is not active').waitFor();
    assert.equal(await dialog.getByTestId('plugin-figure-invocations-value').textContent(), '0');
    assert.equal(await dialog.getByRole('switch', { name: 'Enabled' }).getAttribute('aria-checked'), 'false');
    assert.equal((await byName('Switched')).enabled, false);
  });

  test('uninstalling asks first, then removes the plugin', async () => {
    const { id } = await install({ name: 'Doomed' });
    const { page } = await pluginsPage();
    let dialog = await openDetails(page, id);
    await dialog.getByRole('button', { name: 'Uninstall' }).click();
    const question = await openDialogOf(page);
    assert.equal(question.type(), 'confirm');
    assert.equal(question.message(), 'Uninstall plugin\nUninstall "\u2068Doomed\u2069"? This cannot be undone.');
    await question.dismiss();
    assert.ok(await byName('Doomed'), 'kept after Cancel');

    await dialog.getByRole('button', { name: 'Uninstall' }).click();
    await (await openDialogOf(page)).accept();
    await dialog.waitFor({ state: 'detached' });
    await card(page, id).waitFor({ state: 'detached' });
    assert.equal(await byName('Doomed'), undefined);
  });

  test('a plugin removed behind the page fails to toggle, saying so on the page', async () => {
    const { id } = await install({ name: 'Vanishing' });
    const { page, consoleLines } = await pluginsPage();
    const removed = await callCommand(suite.backEnd, 'uninstall_plugin', { pluginId: id });
    assert.deepEqual(removed, { ok: true, value: true });
    await card(page, id).getByRole('switch', { name: 'Vanishing' }).click();
    await page.getByRole('alert').getByText('Failed to toggle plugin: Plugin not found').waitFor();
    assert.ok(consoleLines.some((line) => line.startsWith('error: Failed to toggle plugin:')), consoleLines.join('\n'));
    assert.equal(await card(page, id).getByRole('switch').getAttribute('aria-checked'), 'false');
  });

  test('a right-to-left override in a manifest field stays in that field', async () => {
    const { id } = await install({ name: 'Mirror', version: '\u202eevil', author: 'Tester' });
    const { page } = await pluginsPage();
    const byline = card(page, id).getByTestId('plugin-byline');
    // Left edges of the override's text and of the author that follows it on the same line:
    // without isolation the override runs on and draws " • Tester" mirrored, left of "evil".
    const [evil, author] = await leftEdgesOf(byline, ['evil', 'Tester']);
    assert.ok(author > evil, `the author stays right of the version (${evil}, ${author})`);
  });

  test('a name with markup shows as text and runs nothing', async () => {
    const name = '<img src=x onerror="window.__owned=1"><b>Bold</b>';
    const { id } = await install({ name, author: '<script>window.__owned=2</script>', description: 'x'.repeat(3000) });
    const { page } = await pluginsPage();
    assert.equal(await card(page, id).getByTestId('plugin-name').textContent(), name);
    assert.equal(await card(page, id).locator('img, b, script').count(), 0);
    const dialog = await openDetails(page, id);
    assert.equal(await dialog.getByRole('heading', { level: 2 }).textContent(), name);
    const box = await card(page, id).boundingBox();
    assert.ok(box.width < 1280, 'a long description stays inside its card');
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });
});
