// First contentful paint of the dashboard in headless Chromium, each run against a program
// started cold: node bench/first_paint.mjs [path/to/halvorix]. Prints the best of three against
// the goal, and where the time of the best run went.

import { resolve } from 'node:path';
import { launchBrowser, openPage, startBackEnd } from '../tests/e2e/harness.mjs';

const GOAL_MS = 500;
const RUNS = 3;
const binary = resolve(process.argv[2] ?? 'build/release/halvorix');

// Records, in the page's own clock, when the live layout and the dashboard first stand in the DOM.
function markWhenShown() {
  const shown = (window.__shown = {});
  new MutationObserver(() => {
    for (const id of ['sidebar', 'dashboard'])
      if (!(id in shown) && document.querySelector(`[data-testid="${id}"]`)) shown[id] = performance.now();
  }).observe(document, { childList: true, subtree: true });
}

// Paint and resource timings as the page itself recorded them, read once the dashboard shows.
async function measure(browser) {
  const started = performance.now();
  const backEnd = await startBackEnd(binary, ['--serve']);
  const serving = performance.now() - started;
  const { page, context } = await openPage(browser);
  await context.addInitScript(markWhenShown);
  try {
    await page.goto(backEnd.url);
    await page.getByTestId('dashboard').waitFor();
    const timings = await page.evaluate(() => {
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      const resources = performance.getEntriesByType('resource');
      return {
        fcp: paint ? paint.startTime : NaN,
        requests: resources.length + 1,
        bytes: resources.reduce((sum, entry) => sum + entry.transferSize, 0),
        lastScriptEnd: Math.max(
          0,
          ...resources.filter((entry) => /\.js$/.test(entry.name)).map((entry) => entry.responseEnd),
        ),
        layout: window.__shown.sidebar,
        dashboard: window.__shown.dashboard,
      };
    });
    return { ...timings, serving };
  } finally {
    await context.close();
    await backEnd.stop();
  }
}

const chromium = await launchBrowser();
const runs = [];
try {
  for (let i = 0; i < RUNS; ++i) runs.push(await measure(chromium.browser));
} finally {
  await chromium.close();
}
const best = runs.reduce((a, b) => (b.fcp < a.fcp ? b : a));
const ms = (value) => `${value.toFixed(0)} ms`;
console.log(`first_paint: ${ms(best.fcp)} (best of ${RUNS}: ${runs.map((run) => ms(run.fcp)).join(', ')})`);
console.log(`  goal < ${GOAL_MS} ms: ratio ${(GOAL_MS / best.fcp).toFixed(2)}x, ${best.fcp < GOAL_MS ? 'met' : 'NOT met'}`);
console.log(`  program start to serving ${ms(best.serving)}; ${best.requests} requests, ${(best.bytes / 1024).toFixed(0)} KiB on the wire;` +
  ` last script in at ${ms(best.lastScriptEnd)};` +
  ` layout mounted at ${ms(best.layout)}, dashboard at ${ms(best.dashboard)}`);
