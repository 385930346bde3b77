// The VPN page in headless Chromium against the real program, its emulated WireGuard for Windows
// and a loopback stand-in for the public IP-echo services.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { booted, cspViolations, ensureArtifacts, launchBrowser, onPageDialog, openPage, startBackEnd, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const PUBLIC_IP = '198.51.100.23';
const EMULATED = 'Emulated Windows host: this tunnel is a record of the emulated WireGuard; no traffic is routed through it on this computer';
const NOT_INSTALLED = 'Connection failed\nWireGuard is not installed. Download it at https://www.wireguard.com/install/';

// Answers every IP-echo request with the one address, city and country.
function startIpEchoService() {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify({ ip: PUBLIC_IP, city: 'Amsterdam', country: 'NL', org: 'AS64500 Example' }));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A command through the bridge from the test itself, before any page has opened.
async function command(backEnd, cmd, args = {}) {
  const response = await fetch(`${backEnd.origin}/ipc/${cmd}`, {
    method: 'POST',
    headers: { 'X-Halvorix-Token': backEnd.token, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  return { status: response.status, value: await response.json() };
}

const text = (locator) => locator.evaluate((el) => el.textContent.replace(/\s+/g, ' ').trim());

describe('the VPN page', () => {
  let root;
  let backEnd;
  let chromium;
  let ipEcho;
  let windows; // the emulated Windows host's folder: its state file and drive C:

  const echoBase = () => `http://127.0.0.1:${ipEcho.address().port}`;
  const stateFile = () => join(windows, 'emulated-windows.json');
  const readState = () => (existsSync(stateFile()) ? JSON.parse(readFileSync(stateFile(), 'utf8')) : {});
  const writeState = (change) => {
    const state = readState();
    change(state);
    writeFileSync(stateFile(), JSON.stringify(state));
  };

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    root = mkdtempSync(join(tmpdir(), 'halvorix-vpn-e2e-'));
    ipEcho = await startIpEchoService();
    backEnd = await startBackEnd(binary, ['--serve'], { root });
    windows = join(backEnd.env.APPDATA, 'Halvorix');
    await pointLookupsAt(echoBase());
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    await backEnd?.stop();
    ipEcho?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  const pointLookupsAt = async (base) => {
    for (const n of [1, 2, 3]) {
      assert.equal((await command(backEnd, 'db_set_setting', { key: `ip_lookup_service_${n}`, value: base })).status, 200);
    }
  };

  async function vpnPage() {
    const opened = await openPage(chromium.browser);
    const alerts = [];
    onPageDialog(opened.page, (dialog) => {
      alerts.push(dialog.message());
      return dialog.accept();
    });
    await opened.page.goto(`${backEnd.origin}/vpn#token=${backEnd.token}`);
    await booted(opened.page);
    await opened.page.getByTestId('vpn-page').waitFor();
    await opened.page.getByTestId('vpn-ip').getByText(PUBLIC_IP).waitFor();
    return { ...opened, alerts };
  }

  test('without WireGuard: the cards, the warning, a disabled Quick Connect and the message of a double click', async () => {
    const { page, context, consoleLines, alerts } = await vpnPage();
    assert.equal(await page.title(), 'VPN - Halvorix Suite');
    assert.equal(await text(page.getByTestId('vpn-badge')), 'Not Protected');
    assert.equal(await text(page.getByTestId('vpn-status-word')), 'Disconnected');
    assert.equal(await text(page.getByTestId('vpn-location')), 'Amsterdam, NL');
    await page.getByTestId('wireguard-warning').getByText('WireGuard Not Installed').waitFor();
    const servers = page.locator('[data-testid^="server-"][data-testid$="-free-1"]');
    assert.equal(await servers.count(), 8);
    assert.match(await text(page.getByTestId('server-uk-free-1')), /UK Free #1 London, United Kingdom 70% 90ms/);
    assert.equal(await page.getByTestId('quick-connect').count(), 0, 'no button before a server is chosen');

    await page.getByTestId('server-us-free-1').click();
    assert.equal(await page.getByTestId('server-us-free-1').getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByTestId('quick-connect').isDisabled(), true);
    assert.equal(await page.getByTestId('quick-connect').getAttribute('title'), 'WireGuard is not installed');
    assert.equal(await text(page.getByTestId('server-us-free-1').getByTestId('server-country')), 'US');

    await page.getByTestId('server-nl-free-1').dblclick();
    await until(() => alerts.length > 0, 'the message');
    assert.deepEqual(alerts, [NOT_INSTALLED]);
    assert.equal(await text(page.getByTestId('vpn-status-word')), 'Disconnected', 'the page keeps the status it had');
    await page.screenshot({ path: join(ensureArtifacts(), 'vpn-not-installed.png'), fullPage: true });
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('a failed address lookup shows "Unavailable" and why', async () => {
    // Every lookup service on loopback refuses: no address reaches the page.
    const refusing = createServer((request, response) => {
      response.writeHead(503);
      response.end();
    });
    await new Promise((resolve) => refusing.listen(0, '127.0.0.1', resolve));
    const { page, context } = await openPage(chromium.browser);
    try {
      await pointLookupsAt(`http://127.0.0.1:${refusing.address().port}`);
      await page.goto(`${backEnd.origin}/vpn#token=${backEnd.token}`);
      await booted(page);
      await page.getByTestId('vpn-ip-error').waitFor({ timeout: 30000 });
      assert.equal(await text(page.getByTestId('vpn-ip')), 'Unavailable');
      assert.equal(await text(page.getByTestId('vpn-ip-error')), 'Failed to get public IP');
      assert.equal(await page.getByTestId('vpn-location').count(), 0);
    } finally {
      await context.close();
      await pointLookupsAt(echoBase());
      refusing.close();
    }
  });

  test('with WireGuard and administrator rights: connects, shows the tunnel, disconnects', async () => {
    for (const folder of ['Program Files']) {
      const installed = join(windows, 'drive_c', folder, 'WireGuard');
      mkdirSync(installed, { recursive: true });
      writeFileSync(join(installed, 'wireguard.exe'), '');
      writeFileSync(join(installed, 'wg.exe'), '');
    }
    writeState((state) => (state.elevated = true));

    const { page, context, consoleLines, alerts } = await vpnPage();
    assert.equal(await page.getByTestId('wireguard-warning').count(), 0);
    await page.getByTestId('server-uk-free-1').click();
    const quick = page.getByTestId('quick-connect');
    await until(async () => !(await quick.isDisabled()), 'Quick Connect enabled');
    await quick.click();

    await page.getByTestId('disconnect').waitFor();
    assert.equal(await text(page.getByTestId('vpn-badge')), 'Protected');
    assert.equal(await text(page.getByTestId('vpn-status-word')), 'Connected');
    assert.equal(await text(page.getByTestId('vpn-status-server')), 'GB UK Free #1');
    assert.equal(await text(page.getByTestId('vpn-uploaded')), '0 B');
    assert.equal(await text(page.getByTestId('vpn-downloaded')), '0 B');
    assert.equal(await text(page.getByTestId('vpn-uptime')), 'Active');
    assert.equal(await text(page.getByTestId('vpn-emulated-note')), EMULATED);
    for (const id of ['uk-free-1', 'jp-free-1']) assert.equal(await page.getByTestId(`server-${id}`).isDisabled(), true);
    await page.getByTestId('server-uk-free-1').getByLabel('Connected').waitFor();
    assert.deepEqual(readState().wireguard.tunnels.map((tunnel) => tunnel.name), ['hx0']);
    const config = join(backEnd.env.TEMP, 'halvorix_vpn', 'hx0.conf');
    assert.match(readFileSync(config, 'utf8'), /^\[Interface\]\nPrivateKey = [A-Za-z0-9+/]{43}=\n/);
    await page.screenshot({ path: join(ensureArtifacts(), 'vpn-connected.png'), fullPage: true });

    await page.getByTestId('disconnect').click();
    await page.getByTestId('quick-connect').waitFor();
    assert.equal(await text(page.getByTestId('vpn-status-word')), 'Disconnected');
    assert.equal(await text(page.getByTestId('vpn-badge')), 'Not Protected');
    assert.equal(await page.getByTestId('vpn-emulated-note').count(), 0);
    assert.equal(existsSync(dirname(config)), false, 'the key file left with its folder');
    assert.deepEqual(readState().wireguard.tunnels, []);
    assert.deepEqual(alerts, []);
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('a tunnel the program did not start shows as connected under its own name', async () => {
    writeState((state) => (state.wireguard = { tunnels: [{ name: 'office', endpoint: '203.0.113.7:51820' }] }));
    const { page, context } = await vpnPage();
    await page.getByTestId('disconnect').waitFor();
    assert.equal(await text(page.getByTestId('vpn-status-word')), 'Connected');
    assert.equal(await text(page.getByTestId('vpn-status-server')), 'WG office');
    assert.equal(await text(page.getByTestId('vpn-emulated-note')), EMULATED);

    // Disconnected, the taken-over tunnel is no server of the catalogue to connect to again.
    await page.getByTestId('disconnect').click();
    const quick = page.getByTestId('quick-connect');
    await quick.waitFor();
    assert.equal(await text(page.getByTestId('vpn-status-word')), 'Disconnected');
    assert.equal(await quick.isDisabled(), true);
    await page.getByTestId('server-uk-free-1').click();
    await until(async () => !(await quick.isDisabled()), 'Quick Connect enabled for a catalogue server');
    await context.close();
  });
});
