// The "AI API Keys" card of /settings in headless Chromium against the real program, with a
// keyring of the test's own on a private bus, and without any keyring.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { booted, ensureArtifacts, openPage, servedBackEnd, sharedBrowser, startBackEnd } from './harness.mjs';
import { keyringUnavailable, startKeyring } from './keyring.mjs';

const binary = process.env.HALVORIX_BIN;
const unavailable = await keyringUnavailable();
const chromium = sharedBrowser();

async function settingsPage(browser, backEnd) {
  const opened = await openPage(browser);
  await opened.page.goto(`${backEnd.origin}/settings#token=${backEnd.token}`);
  await booted(opened.page);
  await opened.page.getByTestId('api-keys-card').waitFor();
  return opened;
}

const text = async (page, testid) => (await page.getByTestId(testid).innerText()).replace(/\s+/g, ' ').trim();

async function waitForText(page, testid, expected) {
  await page.waitForFunction(
    ([id, want]) => document.querySelector(`[data-testid="${id}"]`)?.textContent.replace(/\s+/g, ' ').trim() === want,
    [testid, expected],
  );
}

describe('the keys card against a real keyring', () => {
  let work;
  let keyring;
  let backEnd;

  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-settings-keys-'));
    keyring = await startKeyring(join(work, 'keyring'));
    mkdirSync(join(work, 'program'));
    backEnd = await startBackEnd(binary, ['--serve'], { root: join(work, 'program'), env: keyring.env });
  });
  after(async () => {
    await backEnd?.stop();
    await keyring?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test('a saved Mistral key is active and chooses the provider, also after a reload', { skip: unavailable ?? false }, async () => {
    const { page, context } = await settingsPage(chromium.browser, backEnd);
    await waitForText(page, 'provider-badge', 'Ollama Local');
    const input = page.getByTestId('key-input-mistral');
    await input.fill('   ');
    assert.equal(await page.getByTestId('key-save-mistral').isDisabled(), true);
    await input.fill('  sk-mistral-e2e  ');
    await page.getByTestId('key-save-mistral').click();
    await waitForText(page, 'key-message', 'Mistral API key saved securely.');
    assert.equal(await text(page, 'key-badge-mistral'), 'Active');
    await waitForText(page, 'provider-badge', 'Mistral API');
    assert.equal(await page.getByTestId('provider-badge').getAttribute('data-variant'), 'filled');
    assert.equal(await page.getByTestId('key-input-mistral').count(), 0);

    await page.reload();
    await booted(page);
    await waitForText(page, 'provider-badge', 'Mistral API');
    assert.equal(await text(page, 'key-badge-mistral'), 'Active');

    // An Ollama key beside it is stored but not the one in use.
    await page.getByTestId('key-input-ollama').fill('ollama-e2e');
    await page.getByTestId('key-save-ollama').click();
    await waitForText(page, 'key-message', 'Ollama API key saved securely.');
    assert.equal(await text(page, 'key-badge-ollama'), 'Stored');
    await page.screenshot({ path: join(ensureArtifacts(), 'settings-keys.png'), fullPage: true });

    // Without the Mistral key the Ollama cloud service answers.
    await page.getByTestId('key-remove-mistral').click();
    await waitForText(page, 'key-message', 'Mistral API key removed.');
    await waitForText(page, 'provider-badge', 'Ollama Cloud');
    assert.equal(await page.getByTestId('provider-badge').getAttribute('data-variant'), 'outline');
    assert.equal(await text(page, 'key-badge-ollama'), 'Active');
    assert.equal(await page.getByTestId('key-input-mistral').inputValue(), '');

    await page.getByTestId('key-remove-ollama').click();
    await waitForText(page, 'provider-badge', 'Ollama Local');
    await context.close();
  });
});

describe('the keys card without a keyring', () => {
  const suite = servedBackEnd(binary);

  test('a save that cannot reach the keyring says so and keeps the typed key', async () => {
    const { page, context, consoleLines } = await settingsPage(chromium.browser, suite.backEnd);
    await waitForText(page, 'provider-badge', 'Ollama Local');
    await page.getByTestId('key-input-mistral').fill('sk-nowhere');
    await page.getByTestId('key-save-mistral').click();
    await waitForText(page, 'key-message', 'Failed to save Mistral key.');
    assert.equal(await page.getByTestId('key-input-mistral').inputValue(), 'sk-nowhere');
    assert.equal(await page.getByTestId('key-badge-mistral').count(), 0);
    assert.equal(await text(page, 'key-save-mistral'), 'Save');
    // The card shows its own words; the back end's reason goes to the console only.
    assert.equal((await text(page, 'api-keys-card')).includes('secure storage'), false);
    assert.ok(consoleLines.some((line) => line.includes("Couldn't access platform secure storage")));
    await context.close();
  });
});
