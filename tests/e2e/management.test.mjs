// The management-server client through the real program: enrolment, the heartbeat resumed by a
// restart with the key from a real keyring, disconnection and the move of a key that an older
// version kept in the settings. A loopback management server of the test's own records what
// arrives.

import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { callCommand as call, commandValue as success, startBackEnd, until } from './harness.mjs';
import { keyringUnavailable, startKeyring } from './keyring.mjs';

const binary = process.env.HALVORIX_BIN;
const KEY = 'sk-msp-e2e-5d1f0c9a';
const HEARTBEAT = '/api/endpoints/heartbeat';

// Answers the health check, heartbeats and event reports as a healthy server does.
async function startManagementServer() {
  const requests = [];
  const server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      requests.push({ method: request.method, path: request.url, headers: request.headers, body });
      if (request.url === '/health') return response.writeHead(200).end('OK');
      if (request.url === HEARTBEAT) {
        return response
          .writeHead(200, { 'Content-Type': 'application/json' })
          .end(JSON.stringify({ success: true, server_time: new Date().toISOString(), commands: [] }));
      }
      response.writeHead(404).end();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  const heartbeats = () => requests.filter((request) => request.path === HEARTBEAT);
  return {
    url,
    requests,
    heartbeats,
    forget: () => requests.splice(0),
    async heartbeatCount(count) {
      await until(() => heartbeats().length >= count, `${count} heartbeats`);
      return heartbeats();
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

function filesBelow(folder) {
  const out = [];
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    out.push({ path, bytes: readFileSync(path) });
  }
  return out;
}

const stored = (url, key, interval = 1) =>
  JSON.stringify({ server_url: url, api_key: key, heartbeat_interval_secs: interval, enabled: true });

const unavailable = await keyringUnavailable();

describe('the management client with a real keyring', () => {
  let work;
  let keyring;
  let programRoot;
  let backEnd;
  let msp;

  // A proxy that nobody answers: a server on this computer is reached without it.
  const startProgram = () =>
    startBackEnd(binary, ['--serve'], {
      root: programRoot,
      cwd: programRoot,
      env: { ...keyring.env, http_proxy: 'http://127.0.0.1:9', ALL_PROXY: 'http://127.0.0.1:9' },
    });
  async function restart() {
    await backEnd.stop();
    msp.forget();
    backEnd = await startProgram();
  }

  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-management-e2e-'));
    keyring = await startKeyring(join(work, 'keyring'));
    programRoot = join(work, 'program');
    mkdirSync(programRoot);
    msp = await startManagementServer();
    backEnd = await startProgram();
  });
  after(async () => {
    await backEnd?.stop();
    await msp?.close();
    await keyring?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test('configuring enrols the endpoint and keeps the key in the keyring only', { skip: unavailable ?? false }, async () => {
    const status = await success(backEnd, 'configure_msp_server', { serverUrl: msp.url, apiKey: KEY, heartbeatInterval: 1 });
    assert.equal(status.configured, true);
    assert.equal(status.server_url, msp.url);
    assert.match(status.endpoint_id, /^[0-9a-f]{16}$/);
    const [first] = await msp.heartbeatCount(2);
    const body = JSON.parse(first.body);
    assert.equal(body.api_key, KEY);
    assert.equal(body.endpoint_id, status.endpoint_id);
    assert.equal(first.headers['content-type'], 'application/json');
    assert.equal(await success(backEnd, 'db_get_setting', { key: 'msp_config' }), stored(msp.url, ''));
    assert.equal(await success(backEnd, 'get_endpoint_id'), status.endpoint_id);
    for (const { path, bytes } of filesBelow(programRoot)) assert.equal(bytes.includes(KEY), false, `${path} holds the key`);
    assert.equal(backEnd.stdout().includes(KEY), false);
    assert.equal(backEnd.stderr().includes(KEY), false);
  });

  test('a restart resumes the heartbeats with the key from the keyring', { skip: unavailable ?? false }, async () => {
    await restart();
    const [first] = await msp.heartbeatCount(1);
    assert.equal(JSON.parse(first.body).api_key, KEY);
    assert.equal(msp.requests.some((request) => request.path === '/health'), false, 'no configure call was made');
    const status = await success(backEnd, 'get_msp_status');
    assert.equal(status.configured, true);
    assert.equal(status.connected, true);
  });

  test('after a disconnect a restart starts nothing and says nothing of it', { skip: unavailable ?? false }, async () => {
    assert.equal(await success(backEnd, 'disconnect_msp_server'), null);
    assert.equal(await success(backEnd, 'disconnect_msp_server'), null);
    assert.equal(await success(backEnd, 'db_get_setting', { key: 'msp_config' }), '');
    await restart();
    const status = await success(backEnd, 'get_msp_status');
    assert.equal(status.configured, false);
    assert.equal(status.server_url, null);
    // Nothing to wait for: heartbeats that do not start show only as time passes.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(msp.requests.length, 0);
    assert.doesNotMatch(backEnd.stdout() + backEnd.stderr(), /MSP|Heartbeat/);
  });

  test('a key an older version kept in the settings moves into the keyring', { skip: unavailable ?? false }, async () => {
    await success(backEnd, 'db_set_setting', { key: 'msp_config', value: stored(msp.url, 'sk-legacy-plaintext', 3600) });
    await restart();
    const [first] = await msp.heartbeatCount(1);
    assert.equal(JSON.parse(first.body).api_key, 'sk-legacy-plaintext');
    assert.equal(await success(backEnd, 'db_get_setting', { key: 'msp_config' }), stored(msp.url, '', 3600));
    // The next start finds the key in the keyring alone.
    await restart();
    const [again] = await msp.heartbeatCount(1);
    assert.equal(JSON.parse(again.body).api_key, 'sk-legacy-plaintext');
    await success(backEnd, 'disconnect_msp_server');
  });
});

describe('the management client without a reachable keyring', () => {
  let backEnd;
  let msp;
  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    msp = await startManagementServer();
    backEnd = await startBackEnd(binary, ['--serve']);
  });
  after(async () => {
    await backEnd?.stop();
    await msp?.close();
  });

  test('configuring fails with the store\'s words and changes nothing', async () => {
    const answer = await call(backEnd, 'configure_msp_server', { serverUrl: msp.url, apiKey: KEY });
    assert.equal(answer.ok, false);
    assert.equal(
      answer.value,
      "Failed to save config: Couldn't access platform secure storage: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)",
    );
    assert.equal(await success(backEnd, 'db_get_setting', { key: 'msp_config' }), null);
    assert.equal((await success(backEnd, 'get_msp_status')).configured, false);
    assert.equal(msp.requests.length, 0);
  });

  test('disconnecting clears the configuration: with no keyring no key was stored to remove', async () => {
    assert.equal(await success(backEnd, 'disconnect_msp_server'), null);
    assert.equal(await success(backEnd, 'disconnect_msp_server'), null);
    assert.equal(await success(backEnd, 'db_get_setting', { key: 'msp_config' }), '');
    assert.equal((await success(backEnd, 'get_msp_status')).configured, false);
  });

  test('plain http to another computer is refused', async () => {
    const answer = await call(backEnd, 'configure_msp_server', { serverUrl: 'http://msp.example.com', apiKey: KEY });
    assert.equal(answer.value, 'Invalid server URL. http:// is allowed only for a server on this computer; use https://');
  });
});
