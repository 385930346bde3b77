// The /network page in headless Chromium against the real program: this machine's sockets, the
// traffic figures, the Little Snitch panel and the rule-group download.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  booted, commandValue, cspViolations, ensureArtifacts, launchBrowser, listenOnLoopback, openPage, startBackEnd, until,
} from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

const texts = (locator) => locator.evaluateAll((els) => els.map((el) => el.textContent.replace(/\s+/g, ' ').trim()));

// Bytes sent and received over all interfaces, as /proc/net/dev counts them.
function interfaceTotals() {
  const totals = { sent: 0, received: 0 };
  for (const line of readFileSync('/proc/net/dev', 'utf8').split('\n')) {
    const colon = line.indexOf(':');
    if (colon < 0 || line.includes('|')) continue;
    const columns = line.slice(colon + 1).trim().split(/\s+/).map(Number);
    totals.received += columns[0];
    totals.sent += columns[8];
  }
  return totals;
}

const listen = (port = 0) => listenOnLoopback(createServer((socket) => socket.on('error', () => undefined)), port);

// Rows with a port cell of this port (":4321", or ":4321(host)" for a remote one), and not those
// whose port only starts with its digits (":43210"), which a busy machine may well have.
const withPort = (page, port) =>
  page.getByTestId('connection-row').filter({ has: page.locator('td > div', { hasText: new RegExp(`^:${port}(\\(|$)`) }) });

function connectTo(port) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1', () => resolve(socket));
    socket.once('error', reject);
  });
}

describe('the network page', () => {
  let backEnd;
  let chromium;
  let server;
  let client;
  let proxy;
  let proxyClient;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    backEnd = await startBackEnd(binary, ['--serve']);
    chromium = await launchBrowser();
    server = await listen();
    client = await connectTo(server.address().port);
    // A connection to remote port 8080 is marked Suspicious; only when the port is free here.
    proxy = await listen(8080).catch(() => null);
    proxyClient = proxy ? await connectTo(8080) : null;
  });
  after(async () => {
    client?.destroy();
    proxyClient?.destroy();
    server?.close();
    proxy?.close();
    await chromium?.close();
    await backEnd?.stop();
  });

  async function networkPage() {
    const opened = await openPage(chromium.browser);
    await opened.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: backEnd.origin });
    await opened.page.goto(`${backEnd.origin}/network#token=${backEnd.token}`);
    await booted(opened.page);
    await opened.page.getByTestId('network-stats').waitFor();
    return opened;
  }

  test('answers totals that lie between the interface counters read around the call', async () => {
    const before = interfaceTotals();
    const stats = await commandValue(backEnd, 'get_network_stats');
    const after = interfaceTotals();
    assert.deepEqual(Object.keys(stats), [
      'total_connections', 'active_connections', 'bytes_sent_total', 'bytes_received_total',
      'bytes_sent_per_sec', 'bytes_received_per_sec', 'blocked_connections', 'suspicious_connections', 'emulated',
    ]);
    assert.equal(stats.emulated, true, 'the blocked count comes from the emulated Windows host');
    assert.ok(before.sent <= stats.bytes_sent_total && stats.bytes_sent_total <= after.sent, JSON.stringify(stats));
    assert.ok(before.received <= stats.bytes_received_total && stats.bytes_received_total <= after.received);
    assert.ok(stats.total_connections >= stats.active_connections);
  });

  test('shows the figures, this test\'s connection and the Suspicious rule', async () => {
    const { page, context, consoleLines } = await networkPage();
    assert.equal(await page.title(), 'Network Monitor - Halvorix Suite');
    for (const card of ['active', 'total', 'blocked', 'suspicious']) {
      assert.match(await page.getByTestId(`stat-${card}-value`).innerText(), /^\d+$/, card);
    }
    assert.match(await page.getByTestId('stat-upload-value').innerText(), /^[\d.]+ (Bytes|KB|MB|GB)\/s$/);
    assert.equal(
      await page.getByTestId('network-emulated-note').innerText(),
      "Emulated Windows host: the Blocked figure counts records of the emulated firewall's log; nothing is blocked on this computer",
    );

    // Established connections stay in the listing however busy the machine is.
    const row = withPort(page, client.localPort);
    await row.first().waitFor();
    const text = (await row.first().innerText()).replace(/\s+/g, ' ');
    assert.match(text, new RegExp(`PID: ${process.pid}\\b`));
    assert.match(text, /ESTABLISHED/);
    assert.match(text, /0 Bytes.*0 Bytes/);
    assert.equal(await row.first().getAttribute('data-suspicious'), 'false');
    if (proxyClient) {
      // Of the two rows of that connection, the one whose remote port is 8080.
      const ends = withPort(page, proxyClient.localPort);
      await ends.first().waitFor();
      const marks = await ends.evaluateAll((rows) =>
        rows.map((r) => [r.querySelector('[data-testid="connection-remote"]').textContent.trim(), r.dataset.suspicious]));
      assert.deepEqual(marks.filter(([remote]) => remote.endsWith(':8080')).map(([, mark]) => mark), ['true'], JSON.stringify(marks));
      assert.deepEqual(marks.filter(([remote]) => !remote.endsWith(':8080')).map(([, mark]) => mark), ['false']);
    }
    assert.match(await page.getByTestId('connections-count').innerText(), /^\d+ connections?$/);
    await page.screenshot({ path: join(ensureArtifacts(), 'network.png'), fullPage: true });
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('filters the rules and the domain table, with the counts in the tabs', async () => {
    const { page, context } = await networkPage();
    const panel = page.getByTestId('snitch-panel');
    await panel.waitFor();
    assert.equal(await page.getByTestId('snitch-status').innerText(), 'Little Snitch integration is macOS-only.');
    const rulesTab = (await page.getByTestId('snitch-tab-rules').innerText()).trim();
    const shown = Number(/^Rules \((\d+)\)$/.exec(rulesTab)?.[1]);
    assert.ok(shown >= 19, rulesTab);
    assert.equal(await page.getByTestId('rule-row').count(), shown);

    await page.getByTestId('rule-filter-deny').click();
    assert.deepEqual([...new Set(await page.getByTestId('rule-row').evaluateAll((rows) => rows.map((r) => r.dataset.action)))], ['deny']);
    await page.getByTestId('rule-filter-allow').click();
    assert.equal(await page.getByTestId('rule-row').count(), 11);
    assert.deepEqual(await texts(page.getByTestId('rule-row').first().locator('td')), [
      'allow', 'api.openai.com', 'any', '443', 'TCP', 'AI Endpoint', 'CRITICAL', 'OpenAI API — required if using GPT models',
    ]);

    await page.getByTestId('snitch-tab-domains').click();
    assert.match(await page.getByTestId('snitch-tab-domains').innerText(), /^\s*Domain Trust \(\d+\)$/);
    await page.getByTestId('trust-filter-suspicious').click();
    if ((await page.getByTestId('trust-filter-suspicious').innerText()) === 'Suspicious (0)') {
      assert.equal(await page.getByTestId('domains-empty').innerText(), 'No domains match this filter.');
    }
    await page.getByTestId('trust-filter-trusted').click();
    for (const trust of await page.getByTestId('domain-row').evaluateAll((rows) => rows.map((r) => r.dataset.trust))) {
      assert.equal(trust, 'trusted');
    }
    await context.close();
  });

  test('generates the rule group, copies it and downloads it as Halvorix.lsrules', async () => {
    const { page, context } = await networkPage();
    await page.getByTestId('snitch-tab-export').click();
    await page.getByTestId('generate-profile').click();
    await page.getByTestId('profile-box').waitFor();
    assert.equal(await page.getByTestId('profile-name').innerText(), 'Halvorix Recommended Rules');
    assert.match(await page.getByTestId('profile-summary').innerText(), /^\d+ rules · Generated /);
    const shownJson = await page.getByTestId('profile-json').innerText();
    const document = JSON.parse(shownJson);
    assert.deepEqual(Object.keys(document), ['name', 'description', 'denied-remote-notes', 'rules']);
    assert.equal(document.description, 'Auto-generated rule group from Halvorix Suite. Import into Little Snitch via File → New Rule Group From File.');

    await page.getByTestId('copy-profile').click();
    await page.getByText('Copied').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), shownJson);

    const download = page.waitForEvent('download');
    await page.getByTestId('download-profile').click();
    const saved = await download;
    assert.equal(saved.suggestedFilename(), 'Halvorix.lsrules');
    assert.equal(readFileSync(await saved.path(), 'utf8'), shownJson);
    await context.close();
  });

  test('keeps what it showed while a load fails, and takes new data again after', async () => {
    const { page, context, consoleLines } = await networkPage();
    const rows = page.getByTestId('connection-row');
    await rows.first().waitFor();
    const total = await page.getByTestId('stat-total-value').innerText();

    const state = join(backEnd.env.APPDATA, 'Halvorix', 'emulated-windows.json');
    mkdirSync(join(backEnd.env.APPDATA, 'Halvorix'), { recursive: true });
    writeFileSync(state, JSON.stringify({ elevated: false, unstartable: ['netstat'] }));
    try {
      await page.getByTestId('network-refresh').click();
      await page.waitForFunction(() => true);
      const failed = () => consoleLines.filter((line) => line.includes('Failed to load network data:'));
      await until(() => failed().length > 0, 'the failed load is logged');
      assert.ok((await rows.count()) > 0, 'the connections shown before are still there');
      assert.equal(await page.getByTestId('stat-total-value').innerText(), total);
      assert.equal(await page.getByTestId('snitch-panel').count(), 1);
    } finally {
      rmSync(state, { force: true });
    }
    await page.getByTestId('network-refresh').click();
    await rows.first().waitFor();
    await context.close();
  });
});
