// The real UI in headless Chromium against the real back end in bridge mode.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { join } from 'node:path';
import {
  booted, callFromPage, cspViolations, ensureArtifacts, openPage, servedBackEnd, sharedBrowser, startBackEnd, until,
  WAIT_MS,
} from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const e2eServer = process.env.HALVORIX_E2E_SERVER;
const chromium = sharedBrowser();

describe('the page shell through the loopback bridge', () => {
  const suite = servedBackEnd(binary);

  async function bootedPage(url = suite.backEnd.url) {
    const opened = await openPage(chromium.browser);
    await opened.page.goto(url);
    await booted(opened.page);
    return opened;
  }

  test('boots through the splash to the layout with every sidebar link', async () => {
    const { page, context, consoleLines } = await bootedPage();
    const links = page.locator('[data-testid^="sidebar-link-"]');
    assert.equal(await links.count(), 20);
    assert.equal(await page.getByTestId('sidebar-link-settings').count(), 1);
    assert.equal(await page.title(), 'Dashboard - Halvorix Suite');
    await page.screenshot({ path: join(ensureArtifacts(), 'shell-expanded.png') });
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('collapses to icons with the names as tooltips', async () => {
    const { page, context } = await bootedPage();
    await page.getByTestId('collapse-button').click();
    const scanner = page.getByTestId('sidebar-link-scanner');
    assert.equal(await scanner.getAttribute('title'), 'Malware Scanner');
    assert.equal((await scanner.innerText()).trim(), '');
    await page.waitForFunction(
      () => document.querySelector('[data-testid="sidebar"]').getBoundingClientRect().width <= 64,
    );
    await page.screenshot({ path: join(ensureArtifacts(), 'shell-collapsed.png') });
    await context.close();
  });

  test('marks the route prefix active and shows the error page for an unknown route', async () => {
    const { page, context } = await bootedPage(`${suite.backEnd.origin}/flagship/x/unknown#token=${suite.backEnd.token}`);
    assert.equal(await page.getByTestId('sidebar-link-flagship').getAttribute('aria-current'), 'page');
    assert.equal(await page.getByTestId('sidebar-link-dashboard').getAttribute('aria-current'), null);
    assert.equal(await page.getByTestId('error-status').innerText(), '404');
    await page.goto(`${suite.backEnd.origin}/no-such-route`);
    await booted(page);
    assert.equal(await page.getByTestId('error-status').innerText(), '404');
    await context.close();
  });

  test('sends commands from the page and gets their answers', async () => {
    const { page, context } = await bootedPage();
    assert.deepEqual(await callFromPage(page, 'foo'), { ok: false, value: 'command foo not found' });
    const settings = await callFromPage(page, 'get_settings');
    assert.equal(settings.ok, true);
    assert.equal(settings.value.theme, 'dark');
    const bad = await callFromPage(page, 'toggle_module', { moduleName: 'scanner', enabled: 'yes' });
    assert.equal(bad.ok, false);
    assert.match(bad.value, /^invalid args `enabled` for command `toggle_module`/);
    await context.close();
  });

  test('keeps the theme across a reload', async () => {
    const { page, context } = await bootedPage();
    assert.equal(await page.evaluate(() => document.documentElement.className.includes('dark')), true);
    await page.evaluate(() => localStorage.setItem('theme', 'light'));
    await page.reload();
    await booted(page);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('light')), true);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
    await context.close();
  });

  test('outside the shell every command fails naming the command', async () => {
    const { page, context, consoleLines } = await openPage(chromium.browser);
    await page.goto(`${suite.backEnd.origin}/`);  // no token: an ordinary browser, no channel
    await booted(page);
    assert.equal(await page.evaluate(() => typeof window.__HALVORIX_IPC__), 'undefined');
    // Console events reach the test a moment after the page wrote them.
    const failures = () => consoleLines.filter((line) => line.includes('Failed to fetch security score'));
    await until(() => failures().length > 0, 'the failure in the console');
    assert.equal(failures().length, 1, consoleLines.join('\n'));
    assert.match(failures()[0].split('\n')[0], /Command: get_security_score$/);
    await context.close();
  });

  test('every page shell runs under its policy without violations', async () => {
    const { page, context, consoleLines } = await bootedPage();
    for (const path of ['/', '/index.html', '/settings', '/scanner/']) {
      await page.goto(`${suite.backEnd.origin}${path}`);
      await booted(page);
    }
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });
});

describe('events from back-end workers', () => {
  test('reach a listening page', async () => {
    assert.ok(e2eServer, 'HALVORIX_E2E_SERVER names the test server');
    const backEnd = await startBackEnd(e2eServer);
    const { page, context } = await openPage(chromium.browser);
    try {
      await page.goto(backEnd.url);
      await booted(page);
      const listening = await callFromPage(page, '__halvorix_shell__', {
        facility: 'listen',
        request: { event: 'dossier-progress', windowLabel: null, handler: 4242 },
      });
      assert.equal(listening.ok, true);
      const received = page.evaluate(
        () => new Promise((resolve) => (window._4242 = (event) => resolve(event))),
      );
      // The stream may still be connecting; emit until the page has it.
      let event;
      for (const deadline = Date.now() + WAIT_MS; !event && Date.now() < deadline; ) {
        await callFromPage(page, 'e2e_emit_event', { event: 'dossier-progress', payload: { step: 3 } });
        event = await Promise.race([received, new Promise((r) => setTimeout(r, 100))]);
      }
      assert.deepEqual(event?.payload, { step: 3 });
      assert.equal(event?.event, 'dossier-progress');
    } finally {
      await context.close();
      await backEnd.stop();
    }
  });
});
