// The threat history, its statistics and the EDR timeline through the bridge of the real program
// on a fresh emulated Windows host (not elevated, so the Security log cannot be read and the
// history starts with its three samples), and the /analytics page in headless Chromium.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  booted, callCommand as call, commandValue as success, cspViolations, launchBrowser, listenOnLoopback, openPage,
  startBackEnd, until,
} from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const SAMPLES = [
  'Outbound connection blocked by firewall policy',
  'Unusual process creation detected: powershell.exe with encoded command',
  'Multiple failed login attempts detected',
];

const descriptions = (events) => events.map((event) => event.description);

async function listen(port = 0) {
  const sockets = [];
  const server = await listenOnLoopback(createServer((socket) => sockets.push(socket)), port);
  return { server, sockets, port: server.address().port };
}

describe('the threat history, statistics, timeline and analytics page', () => {
  let root;
  let backEnd;
  let browser;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    root = mkdtempSync(join(tmpdir(), 'halvorix-analytics-e2e-'));
    backEnd = await startBackEnd(binary, ['--serve'], { root });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await backEnd?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test('the page shows the samples as samples, counts only a new event after a refresh, and reloads on a new period', async () => {
    const { page, context, consoleLines } = await openPage(browser.browser);
    try {
      await page.goto(`${backEnd.origin}/analytics#token=${backEnd.token}`);
      await booted(page);
      assert.equal(await page.title(), 'Security Analytics - Halvorix Suite');
      await page.getByTestId('analytics-card-total').waitFor();
      const card = (key) => page.getByTestId(`analytics-card-${key}-value`).innerText();
      const rows = page.getByTestId('analytics-event-row');
      assert.deepEqual(
        [await card('total'), await card('today'), await card('resolved'), await card('unresolved')],
        ['0', '0', '0', '0'],
      );
      assert.match(await page.getByTestId('analytics-trend').innerText(), /Stable/);
      assert.deepEqual(await page.getByTestId('analytics-type-share').allInnerTexts(), []);
      assert.equal(await rows.count(), 3);
      assert.equal(await page.getByTestId('analytics-sample-notice').innerText(), 'Sample events: no Security log could be read');
      assert.deepEqual(await rows.evaluateAll((all) => all.map((row) => row.dataset.sample)), ['true', 'true', 'true']);
      assert.equal(await page.getByTestId('analytics-sample-badge').count(), 3);
      assert.equal(await page.getByTestId('analytics-emulated-note').count(), 0, 'samples are read from no host');

      await success(backEnd, 'add_threat_event', {
        threatType: 'Ransomware', severity: 'critical', source: 'e2e', description: 'Files encrypted',
      });
      await page.getByTestId('analytics-refresh').click();
      await page.getByTestId('analytics-event-row').nth(3).waitFor();
      assert.match(await page.getByTestId('analytics-event-row').first().innerText(), /ransomware[\s\S]*CRITICAL[\s\S]*Files encrypted[\s\S]*Open/);
      assert.equal(await rows.first().getAttribute('data-sample'), 'false');
      assert.deepEqual(
        [await card('total'), await card('today'), await card('resolved'), await card('unresolved')],
        ['1', '1', '0', '1'],
      );
      assert.deepEqual(await page.getByTestId('analytics-type-share').allInnerTexts(), ['100.0%']);

      const requests = [];
      page.on('request', (request) => {
        const path = new URL(request.url()).pathname;
        if (path.startsWith('/ipc/')) requests.push({ path, body: request.postData() });
      });
      await page.getByTestId('analytics-period').selectOption('7');
      await page.waitForFunction(() => !document.querySelector('[data-testid="analytics-refresh"]')?.hasAttribute('disabled'));
      assert.deepEqual(requests.map((r) => r.path).sort(), ['/ipc/get_threat_history', '/ipc/get_threat_stats']);
      const history = requests.find((r) => r.path === '/ipc/get_threat_history');
      assert.deepEqual(JSON.parse(history.body), { query: { days: 7, limit: 50 } });
      assert.deepEqual(cspViolations(consoleLines), []);
    } finally {
      await context.close();
    }
  });

  test('history queries filter, refuse bad ones, and new events come first', async () => {
    const all = await success(backEnd, 'get_threat_history');
    assert.deepEqual(descriptions(all).slice(-3), SAMPLES);
    const cases = [
      [{ severity: 'HIGH' }, [SAMPLES[2]]],
      [{ limit: 0 }, []],
      [{ days: 4294967295 }, descriptions(all)],
      [{ threat_type: 'malware' }, descriptions(all)],
    ];
    for (const [query, expected] of cases)
      assert.deepEqual(descriptions(await success(backEnd, 'get_threat_history', { query })), expected, JSON.stringify(query));
    // Events are stamped before the request reaches the history, so a window of 0 days keeps none.
    assert.deepEqual(await success(backEnd, 'get_threat_history', { query: { days: 0 } }), []);
    assert.deepEqual(await call(backEnd, 'get_threat_history', { query: { severity: 'severe' } }), {
      ok: false, value: 'Invalid severity',
    });
    const refused = await call(backEnd, 'get_threat_history', { query: { days: -1 } });
    assert.deepEqual(refused, {
      ok: false,
      value: 'invalid args `query` for command `get_threat_history`: invalid value: integer `-1`, expected u32',
    });
    assert.deepEqual(await call(backEnd, 'get_threat_history', { query: 'recent' }), {
      ok: false,
      value: 'invalid args `query` for command `get_threat_history`: invalid type: string "recent", expected struct HistoryQuery',
    });
    const list = await call(backEnd, 'get_threat_history', { query: [1] });
    assert.equal(list.ok, false);
    assert.match(list.value, /^invalid args `query` for command `get_threat_history`: /);

    const added = await success(backEnd, 'add_threat_event', {
      threatType: 'worm', severity: 'urgent', source: '', description: 'Unknown words',
    });
    assert.equal(added.threat_type, 'other');
    assert.equal(added.severity, 'medium');
    assert.equal(added.resolved_at, null);
    assert.deepEqual((await success(backEnd, 'get_threat_history'))[0], added);
    const stats = await success(backEnd, 'get_threat_stats');
    assert.equal(stats.total_threats, all.filter((event) => !event.sample).length + 1);
    assert.equal(stats.daily_counts.length, 14);
    assert.equal(stats.hourly_distribution.length, 24);
  });

  test('the timeline scores a process named powershell.exe and links its connections', async () => {
    const loopback = await listen();
    const backdoor = await listen(4444);
    const folder = mkdtempSync(join(tmpdir(), 'halvorix-timeline-'));
    const program = join(folder, 'powershell.exe');
    symlinkSync(process.execPath, program);
    const script = `const net = require('node:net');
      net.connect(${loopback.port}, '127.0.0.1'); net.connect(4444, '127.0.0.1');
      setInterval(() => {}, 1000);`;
    const child = spawn(program, ['-e', script], { stdio: 'ignore' });
    try {
      await until(() => loopback.sockets.length >= 1 && backdoor.sockets.length >= 1, 'the child connected');

      const events = await success(backEnd, 'get_edr_timeline');
      const own = events.find((e) => e.event_type === 'process_start' && e.source_pid === child.pid);
      assert.ok(own, `no event of pid ${child.pid}`);
      assert.equal(own.source_process, 'powershell.exe');
      assert.equal(own.risk_score, 65 + 26);
      const links = own.related_events.map((id) => events.find((e) => e.id === id));
      const byPort = Object.fromEntries(links.map((e) => [e.target.split(':').pop(), e]));
      assert.equal(byPort[String(loopback.port)]?.risk_score, 5);
      assert.equal(byPort['4444']?.risk_score, 80);
      for (const link of links) {
        assert.deepEqual(link.related_events, [own.id]);
        assert.equal(link.source_process, 'powershell.exe');
        assert.match(link.details, /^TCP ESTABLISHED Local=127\.0\.0\.1:\d+$/);
      }
      for (let i = 1; i < events.length; i++) assert.ok(events[i - 1].risk_score >= events[i].risk_score);
    } finally {
      child.kill('SIGKILL');
      for (const { server, sockets } of [loopback, backdoor]) {
        sockets.forEach((socket) => socket.destroy());
        server.close();
      }
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe("the analytics page over the emulated host's Security log", () => {
  let root;
  let backEnd;
  let browser;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    root = mkdtempSync(join(tmpdir(), 'halvorix-analytics-host-e2e-'));
    backEnd = await startBackEnd(binary, ['--serve'], { root });
    // An elevated host whose log holds one failed logon of an hour ago, in place before the
    // history's first use imports it.
    const folder = join(root, 'appdata', 'Halvorix');
    mkdirSync(folder, { recursive: true });
    const time = new Date(Date.now() - 3600_000).toISOString();
    const state = { elevated: true, event_log: { Security: [{ id: 4625, time, data: { TargetUserName: 'admin' } }] } };
    writeFileSync(join(folder, 'emulated-windows.json.test'), JSON.stringify(state));
    renameSync(join(folder, 'emulated-windows.json.test'), join(folder, 'emulated-windows.json'));
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await backEnd?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("says the events are the emulated host's records", async () => {
    const { page, context } = await openPage(browser.browser);
    try {
      await page.goto(`${backEnd.origin}/analytics#token=${backEnd.token}`);
      await booted(page);
      await page.getByTestId('analytics-event-row').first().waitFor();
      assert.match(await page.getByTestId('analytics-event-row').first().innerText(), /Failed login attempt for user 'admin'/);
      assert.equal(
        await page.getByTestId('analytics-emulated-note').innerText(),
        "Emulated Windows host: these events are records of the emulated host's Security log; none of them happened on this computer",
      );
      const events = await success(backEnd, 'get_threat_history');
      assert.deepEqual(events.map((event) => [event.sample, event.emulated]), [[false, true]]);
      assert.equal((await success(backEnd, 'get_threat_stats')).emulated, true);
    } finally {
      await context.close();
    }
  });
});
