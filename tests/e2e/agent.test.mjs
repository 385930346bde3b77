// The assistant's keys, provider configuration and folder analysis through the real program: its
// commands over the loopback bridge, with a keyring of the test's own on a private bus.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { callCommand as call, commandFailure as failure, commandValue as success, servedBackEnd, startBackEnd } from './harness.mjs';
import { keyringUnavailable, startKeyring } from './keyring.mjs';

const binary = process.env.HALVORIX_BIN;
const SERVICES = ['ollama', 'mistral', 'elevenlabs'];
const TOO_LONG = "Attribute 'password' is longer than platform limit of 2560 chars";

// Every regular file below `folder`, with its content.
function filesBelow(folder) {
  const out = [];
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    out.push({ path, bytes: readFileSync(path) });
  }
  return out;
}

// Where the keyring's programs are missing, the tests that need it say so and are skipped.
const unavailable = await keyringUnavailable();

describe('the assistant keys in a real keyring', () => {
  let work;
  let keyring;
  let programRoot;
  let backEnd;

  const startProgram = () => startBackEnd(binary, ['--serve'], { root: programRoot, cwd: programRoot, env: keyring.env });

  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-agent-e2e-'));
    keyring = await startKeyring(join(work, 'keyring'));
    programRoot = join(work, 'program');
    mkdirSync(programRoot);
    backEnd = await startProgram();
  });
  after(async () => {
    await backEnd?.stop();
    await keyring?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  async function forget(...services) {
    for (const service of services) await call(backEnd, `delete_${service}_api_key`);
  }

  test('stores, finds and deletes each service key', { skip: unavailable ?? false }, async () => {
    for (const service of SERVICES) {
      assert.equal(await success(backEnd, `has_${service}_api_key`), false, service);
      assert.equal(await success(backEnd, `store_${service}_api_key`, { apiKey: `key-${service}` }), null);
      assert.equal(await success(backEnd, `has_${service}_api_key`), true, service);
      assert.equal(await success(backEnd, `delete_${service}_api_key`), null);
      assert.equal(await success(backEnd, `has_${service}_api_key`), false, service);
    }
  });

  test('a key stored by one run is found by the next', { skip: unavailable ?? false }, async () => {
    await success(backEnd, 'store_mistral_api_key', { apiKey: 'sk-kept-across-runs' });
    await backEnd.stop();
    backEnd = await startProgram();
    assert.equal(await success(backEnd, 'has_mistral_api_key'), true);
    assert.equal(await success(backEnd, 'get_ai_provider'), 'mistral');
    await forget('mistral');
  });

  test('an empty key is a key', { skip: unavailable ?? false }, async () => {
    assert.equal(await success(backEnd, 'store_elevenlabs_api_key', { apiKey: '' }), null);
    assert.equal(await success(backEnd, 'has_elevenlabs_api_key'), true);
    await forget('elevenlabs');
  });

  test('keys of up to 1,280 UTF-16 code units store; longer ones fail and leave the earlier key', { skip: unavailable ?? false }, async () => {
    const key = '\u{1F511}';
    for (const [apiKey, stores] of [
      ['x'.repeat(1280), true],
      [key.repeat(640), true],
      ['x'.repeat(1281), false],
      [key.repeat(641), false],
    ]) {
      await success(backEnd, 'store_mistral_api_key', { apiKey: 'earlier' });
      const answer = await call(backEnd, 'store_mistral_api_key', { apiKey });
      assert.equal(answer.ok, stores, `${apiKey.length} UTF-16 code units`);
      if (!stores) {
        assert.equal(
          answer.value,
          `Failed to store Mistral API key: Failed to create keyring entry: Failed to store key: ${TOO_LONG}`,
        );
        assert.ok(answer.value.endsWith(TOO_LONG));
      }
      assert.equal(await success(backEnd, 'has_mistral_api_key'), true);
    }
    await forget('mistral');
  });

  test('deleting a key that is not stored fails with the store\'s words', { skip: unavailable ?? false }, async () => {
    assert.equal(
      await failure(backEnd, 'delete_elevenlabs_api_key'),
      'Failed to delete ElevenLabs API key: Failed to delete API key: Failed to delete key: No matching entry found in secure storage',
    );
    assert.equal(
      await failure(backEnd, 'delete_ollama_api_key'),
      'Failed to delete API key: Failed to delete API key: Failed to delete key: No matching entry found in secure storage',
    );
  });

  test('a missing or non-string apiKey answers the reader\'s text and stores nothing', { skip: unavailable ?? false }, async () => {
    for (const [args, reason] of [
      [{}, 'command store_mistral_api_key missing required key apiKey'],
      [{ apiKey: 42 }, 'invalid type: integer `42`, expected a string'],
      [{ apiKey: ['sk'] }, 'invalid type: sequence, expected a string'],
    ]) {
      assert.equal(await failure(backEnd, 'store_mistral_api_key', args), `invalid args \`apiKey\` for command \`store_mistral_api_key\`: ${reason}`);
    }
    assert.equal(await success(backEnd, 'has_mistral_api_key'), false);
  });

  test('the provider follows the stored keys', { skip: unavailable ?? false }, async () => {
    for (const [mistral, ollama, provider] of [
      [null, null, 'ollama-local'],
      [null, 'o', 'ollama-cloud'],
      ['m', null, 'mistral'],
      ['m', 'o', 'mistral'],
      ['', null, 'mistral'],
    ]) {
      await forget('mistral', 'ollama');
      if (mistral !== null) await success(backEnd, 'store_mistral_api_key', { apiKey: mistral });
      if (ollama !== null) await success(backEnd, 'store_ollama_api_key', { apiKey: ollama });
      assert.equal(await success(backEnd, 'get_ai_provider'), provider, `${mistral} / ${ollama}`);
    }
    await forget('mistral', 'ollama');
  });

  test('no file of the program and no line it printed holds a stored key', { skip: unavailable ?? false }, async () => {
    const keys = Object.fromEntries(SERVICES.map((service) => [service, `sk-${service}-9f3b2e7d`]));
    for (const service of SERVICES) await success(backEnd, `store_${service}_api_key`, { apiKey: keys[service] });
    await success(backEnd, 'start_agent_session');
    await success(backEnd, 'get_settings');
    for (const { path, bytes } of filesBelow(programRoot)) {
      for (const key of Object.values(keys)) assert.equal(bytes.includes(key), false, `${path} holds a key`);
    }
    for (const key of Object.values(keys)) {
      assert.equal(backEnd.stdout().includes(key), false);
      assert.equal(backEnd.stderr().includes(key), false);
    }
    await forget(...SERVICES);
  });
});

describe('the assistant keys without a reachable keyring', () => {
  const suite = servedBackEnd(binary);

  test('has answers false and a store says why at once', async () => {
    for (const service of SERVICES) assert.equal(await success(suite.backEnd, `has_${service}_api_key`), false);
    assert.equal(
      await failure(suite.backEnd, 'store_mistral_api_key', { apiKey: 'sk' }),
      "Failed to store Mistral API key: Failed to create keyring entry: Failed to store key: Couldn't access platform " +
        'secure storage: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)',
    );
    assert.equal(await success(suite.backEnd, 'get_ai_provider'), 'ollama-local');
  });
});

describe('the provider configuration and the folder analysis through the program', () => {
  let work;
  let backEnd;
  const catalogue = (family, size) =>
    JSON.stringify({
      ollama_cloud: { enabled: true },
      cloud_models: {
        llama3: { enabled: true, best_for: ['general_purpose'], default_size: '70b' },
        [family]: { enabled: true, best_for: ['general_purpose'], default_size: size },
      },
    });

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-provider-e2e-'));
    mkdirSync(join(work, 'named'));
    mkdirSync(join(work, 'current'));
    writeFileSync(join(work, 'named', 'ollama_cloud_config.json'), catalogue('ministral', '8b'), { mode: 0o600 });
    backEnd = await startBackEnd(binary, ['--serve'], {
      cwd: join(work, 'current'),
      env: { HALVORIX_CONFIG_DIR: join(work, 'named') },
    });
  });
  after(async () => {
    await backEnd?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  const model = async (args = {}) => (await success(backEnd, 'start_agent_session', args)).model;

  test('a session records a model of the family the named folder\'s catalogue gives', async () => {
    assert.equal(await model(), 'ministral:8b');
    assert.equal(await model({ model: 'llama3:8b' }), 'ministral:8b');
    assert.equal(await model({ model: 'codestral:22b' }), 'codestral:22b');
    const session = await success(backEnd, 'get_agent_session');
    assert.deepEqual(Object.keys(session), ['id', 'created_at', 'messages', 'model', 'context']);
    assert.match(session.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$/);
  });

  test('after a change of file, clearing the session makes the next one follow it', async () => {
    const file = join(work, 'named', 'ollama_cloud_config.json');
    writeFileSync(file, catalogue('codestral', '22b'), { mode: 0o600 });
    assert.equal(await model(), 'ministral:8b');
    assert.equal(await success(backEnd, 'clear_agent_session'), null);
    assert.equal(await success(backEnd, 'get_agent_session'), null);
    assert.equal(await model(), 'codestral:22b');
  });

  test('a config file in the current folder without "ollama_cloud" brings the defaults', async () => {
    mkdirSync(join(work, 'current', 'config'));
    writeFileSync(join(work, 'current', 'config', 'ollama_cloud_config.json'), '{"cloud_models":{}}', { mode: 0o600 });
    await success(backEnd, 'clear_agent_session');
    assert.equal(await model(), 'mistral-large-3:675b');
    rmSync(join(work, 'current', 'config'), { recursive: true });
  });

  test('the folder analysis answers what a folder holds', async () => {
    const folder = join(work, 'tree');
    mkdirSync(join(folder, 'sub'), { recursive: true });
    writeFileSync(join(folder, 'setup.exe'), 'xx');
    writeFileSync(join(folder, 'sub', 'notes.txt'), 'abc');
    const analysis = await success(backEnd, 'scan_directory_for_analysis', { path: folder });
    assert.equal(analysis.total_files, 2);
    assert.equal(analysis.total_dirs, 1);
    assert.deepEqual(analysis.suspicious_files, [
      { path: join(folder, 'setup.exe'), reason: 'Executable files should be scanned', severity: 'low' },
    ]);
    assert.equal(
      await failure(backEnd, 'scan_directory_for_analysis', { path: join(folder, 'setup.exe') }),
      `Path is not a directory: ${join(folder, 'setup.exe')}`,
    );
  });
});
