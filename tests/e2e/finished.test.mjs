// Every route and tab of the interface, opened in headless Chromium on the real program: axe-core
// finds no serious or critical violation in either theme, every button and tab is drawn as one,
// every loading indicator has a size, no emoji stands for an icon, and at the window's smallest
// size (1024 × 700) no control is cut off or drawn over its neighbour.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, changesDrawn, layoutProblems, openPage, pageProblems, servedProgram, useTheme, watchLoadingIndicators } from './harness.mjs';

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
  await page.waitForTimeout(400);
  await changesDrawn(page);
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

async function openRoute(route) {
  const opened = await openPage(program.chromium.browser);
  await opened.page.setViewportSize(WIDE);
  await watchLoadingIndicators(opened.context);
  await slowCommands(opened.page);
  await opened.page.goto(`${program.backEnd.origin}${route}#token=${program.backEnd.token}`);
  await booted(opened.page);
  await settle(opened.page);
  return opened;
}

const WIDE = { width: 1280, height: 900 };
const SMALLEST = { width: 1024, height: 700 };

// Every check on what one tab shows now: both themes in the window's usual size, the layout in
// its smallest.
async function tabProblems(page) {
  const problems = (await pageProblems(page)).map((problem) => `dark: ${problem}`);
  await useTheme(page, 'light');
  problems.push(...(await pageProblems(page, { rules: ['color-contrast'] })).map((problem) => `light: ${problem}`));
  await useTheme(page, 'dark');
  await page.setViewportSize(SMALLEST);
  await changesDrawn(page);
  problems.push(...(await layoutProblems(page)).map((problem) => `1024 × 700: ${problem}`));
  await page.setViewportSize(WIDE);
  return problems;
}

describe('every page, finished', () => {
  test('the routes checked are every page the sidebar and the flagship page link to', async () => {
    const { page, context } = await openRoute('/flagship');
    const linked = await page.evaluate(() =>
      [...document.querySelectorAll('[data-testid="sidebar"] a[href], [data-testid="main-area"] a[href^="/"]')].map((link) => new URL(link.href).pathname),
    );
    assert.deepEqual([...new Set(linked)].filter((path) => !ROUTES.includes(path)), []);
    await context.close();
  });

  for (const route of ROUTES.filter((path) => !chosen || chosen.includes(path))) {
    test(route, async () => {
      const { page, context } = await openRoute(route);
      const problems = [];
      await eachTab(page, async (tab) => problems.push(...(await tabProblems(page)).map((problem) => `${tab || route}: ${problem}`)));
      await context.close();
      assert.deepEqual(problems, []);
    });
  }
});
