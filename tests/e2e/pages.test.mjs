// The dashboard, settings and benchmark pages in headless Chromium against the real program.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { hostname, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { booted, callFromPage, cspViolations, ensureArtifacts, openPage, sharedBrowser, silentMp3, until, WAIT_MS } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const chromium = sharedBrowser();
const SERVING = /Halvorix Suite is serving on (http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+))/;

// Like harness.mjs's startBackEnd, but on a home folder the caller keeps, so that a second
// program can start on the same APPDATA.
async function serveOn(home) {
  const child = spawn(binary, ['--serve'], {
    // No session bus: the pages must never reach the keyring of the user running the tests.
    env: { ...process.env, APPDATA: join(home, 'appdata'), HOME: home, DISPLAY: '', DBUS_SESSION_BUS_ADDRESS: '', XDG_RUNTIME_DIR: home },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const [, url, port, token] = await new Promise((resolve, reject) => {
    let stdout = '';
    const timer = setTimeout(() => reject(new Error(`no serving line; stderr: ${stderr}`)), 30000);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = SERVING.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
    child.on('exit', (code) => reject(new Error(`exited with ${code}; stderr: ${stderr}`)));
  });
  return {
    url,
    origin: `http://127.0.0.1:${port}`,
    at: (path) => `http://127.0.0.1:${port}${path}#token=${token}`,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)));
    },
  };
}

function newHome() {
  return mkdtempSync(join(tmpdir(), 'halvorix-pages-'));
}

async function command(page, cmd, args = {}) {
  const answer = await callFromPage(page, cmd, args);
  assert.equal(answer.ok, true, `${cmd}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Waits for the back end to hold what the page has sent.
async function settled(page, check) {
  let settings;
  await until(async () => check((settings = await command(page, 'get_settings'))), 'the back end received the change');
  return settings;
}

// One program on a fresh APPDATA for the tests of a describe block.
function freshProgramForSuite() {
  const suite = {};
  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    suite.home = newHome();
    suite.backEnd = await serveOn(suite.home);
  });
  after(async () => {
    await suite.backEnd?.stop();
    if (suite.home) rmSync(suite.home, { recursive: true, force: true });
  });
  return suite;
}

// English ordinal suffixes from the platform's plural rules, to check the page's own ranks against.
const ORDINAL_RULES = new Intl.PluralRules('en-US', { type: 'ordinal' });
const ORDINAL_SUFFIX = { one: 'st', two: 'nd', few: 'rd', other: 'th' };
const ordinal = (n) => `${n}${ORDINAL_SUFFIX[ORDINAL_RULES.select(n)]}`;

const checked = async (page, testid) => (await page.getByTestId(testid).getAttribute('aria-checked')) === 'true';

describe('pages against one fresh program', () => {
  const suite = freshProgramForSuite();

  async function open(path) {
    const opened = await openPage(chromium.browser);
    await opened.page.goto(suite.backEnd.at(path));
    await booted(opened.page);
    return opened;
  }

  test('the dashboard shows the fresh score, the module cards and the quick actions', async () => {
    const { page, context, consoleLines } = await open('/');
    await page.getByTestId('score-ring').waitFor();
    assert.equal(await page.title(), 'Dashboard - Halvorix Suite');

    const score = await command(page, 'get_security_score');
    assert.equal(await page.getByTestId('score-value').innerText(), String(score.score));
    assert.equal(await page.getByTestId('score-grade').innerText(), score.grade);
    if (score.breakdown.updates === 95) {
      // A fresh install on a machine up for less than a week.
      assert.equal(score.score, 85);
      assert.equal(score.grade, 'A');
    }
    assert.equal(await page.getByTestId('score-arc').getAttribute('stroke'), '#00ff88');
    assert.match(await page.getByTestId('score-breakdown').innerText(), /Firewall\s+85%/);
    assert.match(await page.getByTestId('score-improvements').innerText(), /Review Firewall Rules/);
    assert.equal(await page.getByTestId('score-possible').innerText(), '+12 pts possible');

    for (const name of ['scanner', 'firewall', 'encryption', 'network']) {
      assert.equal(await page.getByTestId(`module-status-${name}`).innerText(), 'Active');
      assert.equal(await page.getByTestId(`module-value-${name}`).innerText(), 'On');
    }
    assert.equal(await page.getByTestId('alerts-clear').innerText(), 'All clear! No active threats');
    await page.getByText('No recent activity').waitFor();
    assert.equal(await page.getByTestId('quick-actions').locator('a').count(), 6);
    await page.screenshot({ path: join(ensureArtifacts(), 'dashboard.png'), fullPage: true });
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('the dashboard shows the host name of the system report', async () => {
    const { page, context } = await open('/');
    const report = await callFromPage(page, 'get_system_info');
    assert.equal(report.ok, true, `get_system_info: ${JSON.stringify(report.value)}`);
    await page.getByTestId('system-strip').waitFor();
    assert.equal(await page.getByTestId('system-host').innerText(), report.value.hostname);
    assert.equal(report.value.hostname, hostname());
    await context.close();
  });

  test('the protection badges say what the real-time monitor does, and "Turn on" starts it', async () => {
    const { page, context } = await open('/');
    const badge = (state) => page.locator(`[data-testid="protection-badge"][data-state="${state}"]`);
    const label = () => page.getByTestId('protection-label').innerText();
    const reload = async () => {
      await page.reload();
      await booted(page);
    };

    await command(page, 'stop_real_time_monitoring');
    await reload();
    await badge('off').waitFor();
    assert.equal(await label(), 'Real-time protection off');
    assert.equal(await page.getByTestId('protection-turn-on').innerText(), 'Turn on');
    assert.equal(await page.getByTestId('system-strip').getByText('Protection Active').count(), 0);

    await command(page, 'start_real_time_monitoring');
    await reload();
    await badge('on').waitFor();
    assert.equal(await label(), 'Protection Active');
    assert.equal(await page.getByTestId('protection-turn-on').count(), 0);

    // "Refresh" reads the status again.
    await command(page, 'stop_real_time_monitoring');
    await page.getByTestId('dashboard-refresh').click();
    await badge('off').waitFor();
    await page.getByTestId('protection-turn-on').click();
    await badge('on').waitFor();
    assert.equal(await label(), 'Protection Active');
    assert.equal((await command(page, 'get_monitoring_status')).is_active, true);

    // The scanner page's header badge follows the same status.
    await page.getByTestId('sidebar-link-scanner').click();
    await page.getByTestId('scanner-page').waitFor();
    await badge('on').waitFor();
    assert.equal(await label(), 'Real-time Protection Active');
    await command(page, 'stop_real_time_monitoring');
    await reload();
    await page.getByTestId('scanner-page').waitFor();
    await badge('off').waitFor();
    assert.equal(await label(), 'Real-time protection off');
    await page.screenshot({ path: join(ensureArtifacts(), 'scanner-protection-off.png') });
    await page.getByTestId('protection-turn-on').click();
    await badge('on').waitFor();
    assert.equal(await label(), 'Real-time Protection Active');
    assert.equal((await command(page, 'get_monitoring_status')).is_active, true);

    await command(page, 'stop_real_time_monitoring');
    await context.close();
  });

  test('the page links the cat icons, served as real PNG images', async () => {
    const { page, context } = await open('/');
    const links = await page.locator('link[rel="icon"], link[rel="apple-touch-icon"]').evaluateAll((els) =>
      els.map((el) => [el.rel, el.getAttribute('sizes'), new URL(el.href).pathname]),
    );
    assert.deepEqual(links, [
      ['icon', '32x32', '/favicon.png'],
      ['icon', '192x192', '/icon-192.png'],
      ['apple-touch-icon', '192x192', '/icon-192.png'],
    ]);
    for (const [path, size] of [['/favicon.png', 32], ['/icon-192.png', 192]]) {
      const response = await fetch(`${suite.backEnd.origin}${path}`);
      assert.equal(response.status, 200, path);
      assert.equal(response.headers.get('content-type'), 'image/png', path);
      const png = Buffer.from(await response.arrayBuffer());
      assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], path);
      assert.equal(png.subarray(12, 16).toString('latin1'), 'IHDR', path);
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[25]], [size, size, 6], path);
    }
    // The browser draws it: an <img> of the favicon decodes to its full size.
    const drawn = await page.evaluate(async () => {
      const image = new Image();
      image.src = '/favicon.png';
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    });
    assert.deepEqual(drawn, [32, 32]);
    await context.close();
  });

  test('a module card links to its page inside the layout', async () => {
    const { page, context } = await open('/');
    await page.getByTestId('module-card-firewall').click();
    await page.waitForURL((url) => url.pathname === '/firewall');
    assert.equal(await page.getByTestId('sidebar-link-firewall').getAttribute('aria-current'), 'page');
    await page.getByTestId('firewall-page').waitFor();
    await context.close();
  });

  test('the briefing card shows what the back end answers', async () => {
    const { page, context } = await open('/');
    await page.getByTestId('briefing-brief-me').click();
    const expected = await callFromPage(page, 'generate_halvo_briefing');
    if (expected.ok) {
      await page.getByTestId('briefing-headline').waitFor();
    } else {
      const error = page.getByTestId('briefing-error');
      await error.waitFor();
      assert.equal(await error.innerText(), expected.value);
    }
    await context.close();
  });

  test('a briefing read aloud plays as blob: audio under the page policy', async () => {
    // The assistant's commands belong to another subsystem; here the browser answers them, so
    // that the page's own decoding and playback run against the real program's policy.
    const { page, context, consoleLines } = await openPage(chromium.browser);
    const answers = {
      has_elevenlabs_api_key: true,
      has_mistral_api_key: true,
      has_ollama_api_key: false,
      generate_halvo_briefing: {
        briefing_id: 'b-1', headline: 'All systems nominal', mood: 'alert', facts_count: 4,
        narrative: 'Line one.\nLine two.', timestamp: '2026-01-01 10:00:00',
      },
      narrate_dossier: silentMp3(4).toString('base64'),
    };
    for (const [cmd, value] of Object.entries(answers)) {
      await page.route(`**/ipc/${cmd}`, (route) =>
        route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(value) }),
      );
    }
    await page.goto(suite.backEnd.at('/'));
    await booted(page);
    await page.getByTestId('briefing-brief-me').click();
    assert.equal(await page.getByTestId('briefing-headline').innerText(), 'All systems nominal');
    assert.equal(await page.getByTestId('briefing-narrative').innerText(), 'Line one.\nLine two.');
    await page.getByTestId('briefing-narrate').click();
    await page.getByTestId('briefing-narrate').getByText('Playing...').waitFor();
    assert.equal(await page.getByTestId('briefing-error').count(), 0);
    assert.deepEqual(cspViolations(consoleLines), []);
    await page.screenshot({ path: join(ensureArtifacts(), 'dashboard-briefing.png') });
    await context.close();
  });

  test('the settings page shows the real version and says no update source is configured', async () => {
    const { page, context } = await open('/settings');
    assert.equal(await page.title(), 'Settings - Halvorix Suite');
    assert.equal(await page.getByTestId('current-version').innerText(), 'v1.0.0');
    await page.getByTestId('check-updates').click();
    assert.equal(
      await page.getByTestId('update-result').innerText(),
      'No update source is configured, so Halvorix Suite cannot check for updates.',
    );
    assert.equal(await page.getByText('Update Available!').count(), 0);
    // The project has no public pages for the About card to link to.
    const about = page.getByTestId('about-card');
    assert.equal(await about.locator('a, button').count(), 0);
    assert.equal(await about.getByText(/GitHub|Documentation|Website/).count(), 0);
    // A key field of blanks cannot be saved.
    const input = page.getByTestId('key-input-mistral');
    await input.fill('   ');
    assert.equal(await page.getByTestId('key-save-mistral').isDisabled(), true);
    await input.fill(' sk-key ');
    assert.equal(await page.getByTestId('key-save-mistral').isDisabled(), false);
    await page.screenshot({ path: join(ensureArtifacts(), 'settings.png'), fullPage: true });
    await context.close();
  });

  test('the theme travels to the back end only with the next switch', async () => {
    const { page, context } = await open('/settings');
    await page.getByTestId('theme-switch').click();
    assert.equal(await page.getByTestId('theme-mode').innerText(), 'Light mode');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('light')), true);
    // Nothing to wait for: a write that does not happen shows only as time passes.
    await page.waitForTimeout(300);
    assert.equal((await command(page, 'get_settings')).theme, 'dark');
    await page.getByTestId('setting-notifications_enabled').click();
    const stored = await settled(page, (s) => s.notifications_enabled === false);
    assert.equal(stored.theme, 'light');
    await page.screenshot({ path: join(ensureArtifacts(), 'settings-light.png') });
    await page.getByTestId('setting-notifications_enabled').click();
    await page.getByTestId('theme-switch').click();
    await settled(page, (s) => s.notifications_enabled === true);
    await context.close();
  });

  test('a module switched off in the settings reaches the dashboard only with its next refresh', async () => {
    const { page, context } = await open('/');
    assert.equal(await page.getByTestId('module-status-firewall').innerText(), 'Active');
    await page.getByTestId('sidebar-link-settings').click();
    await page.getByTestId('module-switch-firewall').click();
    await settled(page, (s) => s.modules_enabled.firewall === false);
    await page.getByTestId('sidebar-link-dashboard').click();
    await page.getByTestId('score-ring').waitFor();
    assert.equal(await page.getByTestId('module-status-firewall').innerText(), 'Active');
    // Once the shared cache has let go of the module list, "Refresh" brings the change.
    for (const deadline = Date.now() + WAIT_MS; Date.now() < deadline; ) {
      await page.getByTestId('dashboard-refresh').click();
      await page.getByTestId('score-ring').waitFor();
      if ((await page.getByTestId('module-status-firewall').innerText()) === 'Inactive') break;
      await page.waitForTimeout(250);
    }
    assert.equal(await page.getByTestId('module-status-firewall').innerText(), 'Inactive');
    assert.equal(await page.getByTestId('module-value-firewall').innerText(), 'Off');
    await context.close();
  });
});

describe('settings across a restart', () => {
  test('switches saved with update_settings are there after the program starts again', async () => {
    const home = newHome();
    let backEnd = await serveOn(home);
    const contexts = [];
    try {
      let { page, context } = await openPage(chromium.browser);
      contexts.push(context);
      await page.goto(backEnd.at('/settings'));
      await booted(page);
      await page.getByTestId('setting-auto_start').click();
      await settled(page, (s) => s.auto_start === true);
      await page.getByTestId('module-switch-encryption').click();
      await settled(page, (s) => s.modules_enabled.encryption === false);
      await backEnd.stop();

      backEnd = await serveOn(home);
      ({ page, context } = await openPage(chromium.browser));
      contexts.push(context);
      await page.goto(backEnd.at('/settings'));
      await booted(page);
      await page.getByTestId('general-card').waitFor();
      assert.equal(await checked(page, 'setting-auto_start'), true);
      assert.equal(await checked(page, 'setting-notifications_enabled'), true);
      assert.equal(await checked(page, 'module-switch-encryption'), false);
      assert.equal(await checked(page, 'module-switch-scanner'), true);
      const settings = await command(page, 'get_settings');
      assert.equal(settings.auto_start, true);
      assert.equal(settings.modules_enabled.encryption, false);
    } finally {
      for (const context of contexts) await context.close();
      await backEnd.stop();
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe('benchmark page', () => {
  const suite = freshProgramForSuite();

  async function benchmarkPage(answer) {
    const opened = await openPage(chromium.browser);
    if (answer) {
      await opened.page.route('**/ipc/get_benchmark_comparison', (route) =>
        route.fulfill({ status: answer.status, contentType: 'application/json', body: JSON.stringify(answer.body) }),
      );
    }
    await opened.page.goto(suite.backEnd.at('/benchmark'));
    await booted(opened.page);
    await opened.page.getByTestId('benchmark-loading').waitFor({ state: 'detached' });
    return opened;
  }

  async function difference(page, name) {
    const cell = page.getByTestId(`category-${name}`).getByTestId('category-difference');
    return { text: (await cell.innerText()).trim(), above: (await cell.getAttribute('data-above')) === 'true' };
  }

  test('shows the tiers and differences of the edge cases', async () => {
    const categories = [
      { name: 'Firewall', your_value: 40, average_value: 55, status: 'below' },
      { name: 'Antivirus', your_value: 70, average_value: 55, status: 'above' },
    ];
    const edge = (percentile) => ({
      status: 200,
      body: { your_score: 61, average_score: 62, top_10_percent: 88, percentile, categories, sample_size: 2847 },
    });

    const { page, context } = await benchmarkPage(edge(75));
    assert.equal(await page.getByTestId('percentile-value').innerText(), '75th');
    assert.equal(await page.getByTestId('percentile-tier').innerText(), 'Above Average');
    assert.deepEqual(await difference(page, 'Firewall'), { text: '-15 pts', above: false });
    assert.deepEqual(await difference(page, 'Antivirus'), { text: '+15 pts', above: true });
    await page.screenshot({ path: join(ensureArtifacts(), 'benchmark-edge.png'), fullPage: true });
    await context.close();

    const lower = await benchmarkPage(edge(74));
    assert.equal(await lower.page.getByTestId('percentile-tier').innerText(), 'Average');
    await lower.context.close();
  });

  test('writes each percentile as an English rank', async () => {
    const categories = [{ name: 'Firewall', your_value: 40, average_value: 55, status: 'below' }];
    for (const [percentile, shown] of [[82, '82nd'], [71, '71st'], [63, '63rd'], [12, '12th'], [1, '1st']]) {
      const { page, context } = await benchmarkPage({
        status: 200,
        body: { your_score: 61, average_score: 62, top_10_percent: 88, percentile, categories, sample_size: 2847 },
      });
      assert.equal(await page.getByTestId('percentile-value').innerText(), shown);
      await context.close();
    }
  });

  test('shows the real comparison of a fresh install, then of every switch off', async () => {
    const { page, context } = await benchmarkPage();
    const real = await command(page, 'get_benchmark_comparison');
    assert.equal(await page.getByTestId('your-score-value').innerText(), String(real.your_score));
    assert.equal(
      await page.getByTestId('sample-size').innerText(),
      'Reference values built into Halvorix Suite; no data is collected from other installations',
    );
    assert.equal(await page.getByTestId('benchmark-subtitle').innerText(), 'Compared with built-in reference values');
    assert.doesNotMatch(await page.getByTestId('benchmark-page').innerText(), /anonymi[sz]ed|deployments|Community/);
    assert.equal(await page.getByTestId('percentile-value').innerText(), ordinal(real.percentile));
    assert.deepEqual(await difference(page, 'Firewall'), { text: '+17 pts', above: true });
    assert.deepEqual(await difference(page, 'Encryption'), { text: '+30 pts', above: true });
    await page.screenshot({ path: join(ensureArtifacts(), 'benchmark.png'), fullPage: true });

    for (const moduleName of ['scanner', 'firewall', 'encryption', 'vulnerability']) {
      await command(page, 'toggle_module', { moduleName, enabled: false });
    }
    await page.reload();
    await booted(page);
    await page.getByTestId('percentile-tier').waitFor();
    const off = await command(page, 'get_benchmark_comparison');
    assert.equal(await page.getByTestId('percentile-value').innerText(), ordinal(off.percentile));
    if (off.your_score === 55) assert.equal(await page.getByTestId('percentile-tier').innerText(), 'Below Average');
    assert.deepEqual(await difference(page, 'Firewall'), { text: '-38 pts', above: false });
    assert.deepEqual(await difference(page, 'Antivirus'), { text: '-32 pts', above: false });
    assert.deepEqual(await difference(page, 'Encryption'), { text: '+5 pts', above: true });
    for (const moduleName of ['scanner', 'firewall', 'encryption', 'vulnerability']) {
      await command(page, 'toggle_module', { moduleName, enabled: true });
    }
    await context.close();
  });

  test('says so when the comparison cannot be loaded', async () => {
    const { page, context, consoleLines } = await benchmarkPage({ status: 422, body: 'Database error: gone' });
    assert.equal(
      await page.getByTestId('benchmark-failed').innerText(),
      'Failed to load benchmark data. Try again later.',
    );
    assert.ok(consoleLines.some((line) => line.startsWith('error: Failed to load benchmark:')), consoleLines.join('\n'));
    await context.close();
  });

  test('keeps the title of the page shown before it', async () => {
    const { page, context } = await openPage(chromium.browser);
    await page.goto(suite.backEnd.at('/settings'));
    await booted(page);
    await page.getByTestId('sidebar-link-benchmark').click();
    await page.getByTestId('percentile-tier').waitFor();
    assert.equal(await page.title(), 'Settings - Halvorix Suite');
    await context.close();
  });
});
