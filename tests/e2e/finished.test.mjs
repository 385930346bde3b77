// Every route and tab of the interface, opened in headless Chromium on the real program: axe-core
// finds no serious or critical violation in either theme, every button and tab is drawn as one,
// every loading indicator has a size, no emoji stands for an icon, and at the window's smallest
// size (1024 × 700) no control is cut off or drawn over its neighbour.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, layoutProblems, openPage, pageProblems, servedProgram, watchLoadingIndicators } from './harness.mjs';

const FLAGSHIP_PAGES = [
  'autonomous-response-playbooks', 'attack-surface-dashboard', 'behavior-detection-engine', 'zero-trust-app-control',
  'rollback-remediation', 'signed-rule-packs', 'audit-ready-reporting', 'encryption-key-recovery', 'hardening-wizard',
  'security-score-deltas', 'alert-confidence-dedup', 'benchmark-posture-mode',
].map((id) => `/flagship/${id}`);

const ROUTES = [
  '/', '/hardening-wizard', '/benchmark', '/flagship', '/scanner', '/firewall', '/encryption', '/vulnerability',
  '/network', '/vpn', '/agent', '/investigation', '/analytics', '/management', '/compliance', '/isolation',
  '/tamper-detection', '/security-hardening', '/plugins', '/settings', '/no-such-page', ...FLAGSHIP_PAGES,
];

// FINISHED_ROUTES=/compliance,/vpn checks only those.
const chosen = process.env.FINISHED_ROUTES?.split(',').filter(Boolean);
const program = servedProgram(process.env.HALVORIX_BIN);

// Each command answers a moment late, so that every page shows its loading state while it is watched.
async function slowCommands(page) {
  await page.route('**/ipc/**', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 250));
    await route.continue().catch(() => {});
  });
}

async function settle(page) {
  await page.waitForLoadState('networkidle').catch(() => {});
  await page.waitForTimeout(150);
}

// The tabs of the page's main area, by name, opened one after another; `check` runs on each (and
// once on a page without tabs).
async function eachTab(page, check) {
  const tabs = page.getByTestId('main-area').getByRole('tab');
  const names = await tabs.allInnerTexts();
  if (names.length === 0) return check('');
  for (const name of names) {
    await tabs.filter({ hasText: name }).first().click();
    await settle(page);
    await check(name.trim());
  }
}

async function openRoute(route, { theme, width, height }) {
  const opened = await openPage(program.chromium.browser);
  await opened.page.setViewportSize({ width, height });
  await opened.context.addInitScript((chosenTheme) => localStorage.setItem('theme', chosenTheme), theme);
  await watchLoadingIndicators(opened.context);
  await slowCommands(opened.page);
  await opened.page.goto(`${program.backEnd.origin}${route}#token=${program.backEnd.token}`);
  await booted(opened.page);
  await settle(opened.page);
  return opened;
}

describe('every page, finished', () => {
  test('the routes checked are every page the sidebar and the flagship page link to', async () => {
    const { page, context } = await openRoute('/flagship', { theme: 'dark', width: 1280, height: 900 });
    const linked = await page.evaluate(() =>
      [...document.querySelectorAll('[data-testid="sidebar"] a[href], [data-testid="main-area"] a[href^="/"]')].map((link) => new URL(link.href).pathname),
    );
    assert.deepEqual([...new Set(linked)].filter((path) => !ROUTES.includes(path)), []);
    await context.close();
  });

  for (const route of ROUTES.filter((path) => !chosen || chosen.includes(path))) {
    test(route, async () => {
      const problems = [];
      const record = (where) => (found) => problems.push(...found.map((problem) => `${where}: ${problem}`));

      const dark = await openRoute(route, { theme: 'dark', width: 1280, height: 900 });
      await eachTab(dark.page, async (tab) => record(`dark ${tab}`)(await pageProblems(dark.page)));
      await dark.context.close();

      const light = await openRoute(route, { theme: 'light', width: 1280, height: 900 });
      await eachTab(light.page, async (tab) => record(`light ${tab}`)(await pageProblems(light.page, { rules: ['color-contrast'] })));
      await light.context.close();

      const small = await openRoute(route, { theme: 'dark', width: 1024, height: 700 });
      await eachTab(small.page, async (tab) => record(`1024 × 700 ${tab}`)(await layoutProblems(small.page)));
      await small.context.close();

      assert.deepEqual(problems, []);
    });
  }
});
