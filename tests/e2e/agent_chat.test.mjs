// Chatting with the language models through the real program: its commands over the loopback
// bridge and its events from /events, against scripted stand-ins for Ollama (named by the provider
// file in HALVORIX_CONFIG_DIR) and the Mistral API (HALVORIX_MISTRAL_API_BASE), with the keys in
// a keyring of the test's own on a private bus.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { closedPort, openEvents, startBackEnd, until } from './harness.mjs';
import { keyringUnavailable, startKeyring } from './keyring.mjs';
import { startModelFake } from './model_fake.mjs';

const binary = process.env.HALVORIX_BIN;
const unavailable = await keyringUnavailable();
const skip = unavailable ?? false;

const OLLAMA_TAIL = '"stream":false,"options":{"temperature":0.7,"num_predict":4096}}';
const INVALID_KEY = (service) =>
  `The stored ${service} API key is invalid: it holds a line break or another control character. Store the key again.`;

const ollamaReply = (content) => ({
  body: JSON.stringify({ model: 'm', created_at: '2026-01-01T00:00:00Z', message: { role: 'assistant', content }, done: true }),
});
const ollamaLine = (content, done) => `${JSON.stringify({ model: 'm', message: { role: 'assistant', content }, done })}\n`;
const sse = (value) => `data: ${JSON.stringify(value)}\n\n`;
const delta = (content) => sse({ choices: [{ index: 0, delta: { content }, finish_reason: null }] });

function nonLoopbackAddress() {
  for (const addresses of Object.values(networkInterfaces())) {
    for (const address of addresses ?? []) if (address.family === 'IPv4' && !address.internal) return address.address;
  }
  return null;
}

describe('chatting through the real program', () => {
  let work;
  let keyring;
  let ollama;
  let mistral;
  let backEnd;
  let events;
  let configFolder;
  let programRoot;

  async function call(cmd, args = {}) {
    const response = await fetch(`${backEnd.origin}/ipc/${cmd}`, {
      method: 'POST',
      headers: { 'X-Halvorix-Token': backEnd.token, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
    assert.ok([200, 422].includes(response.status), `${cmd}: HTTP ${response.status}`);
    return { ok: response.status === 200, value: await response.json() };
  }
  async function success(cmd, args) {
    const answer = await call(cmd, args);
    assert.equal(answer.ok, true, `${cmd}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }
  async function failure(cmd, args) {
    const answer = await call(cmd, args);
    assert.equal(answer.ok, false, `${cmd} answered ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  // The provider file with this base and time-out (and key); the next use builds the client anew.
  async function provider(baseUrl, { timeout = 30, apiKey } = {}) {
    const section = { enabled: true, base_url: baseUrl, timeout, ...(apiKey ? { api_key: apiKey } : {}) };
    writeFileSync(join(configFolder, 'ollama_cloud_config.json'), JSON.stringify({ ollama_cloud: section }), { mode: 0o600 });
    await success('clear_agent_session');
  }
  async function forgetKeys() {
    for (const service of ['mistral', 'ollama']) await call(`delete_${service}_api_key`);
  }
  const hello = { message: 'hello' };

  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-chat-e2e-'));
    keyring = await startKeyring(join(work, 'keyring'));
    ollama = await startModelFake();
    mistral = await startModelFake();
    configFolder = join(work, 'provider');
    mkdirSync(configFolder);
    programRoot = join(work, 'program');
    mkdirSync(programRoot);
    backEnd = await startBackEnd(binary, ['--serve'], {
      root: programRoot,
      cwd: programRoot,
      env: { ...keyring.env, HALVORIX_CONFIG_DIR: configFolder, HALVORIX_MISTRAL_API_BASE: `${mistral.base}/v1` },
    });
    events = await openEvents(backEnd);
  });
  after(async () => {
    events?.close();
    await backEnd?.stop();
    await ollama?.stop();
    await mistral?.stop();
    await keyring?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });
  beforeEach(async () => {
    if (unavailable) return;
    await forgetKeys();
    await provider(ollama.base, { apiKey: 'file-key' });
    await ollama.clear();
    await mistral.clear();
    events.clear();
  });

  test('an Ollama turn sends the compact body and records both sides', { skip }, async () => {
    await ollama.script('POST', '/api/chat', [ollamaReply('Hi there')]);
    assert.equal(await success('chat_with_agent', hello), 'Hi there');
    const [request] = await ollama.requests();
    assert.ok(request.body.endsWith(`{"role":"user","content":"hello"}],${OLLAMA_TAIL}`), request.body);
    assert.equal(JSON.parse(request.body).messages[0].role, 'system');
    const session = await success('get_agent_session');
    assert.deepEqual(session.messages.slice(1), [
      { role: 'user', content: 'hello' },
      { role: 'assistant', content: 'Hi there' },
    ]);
  });

  test('the Ollama key comes from the file, then from the store, and a stored empty key sends none', { skip }, async () => {
    await ollama.script('POST', '/api/chat', [ollamaReply('ok')]);
    for (const [stored, authorization] of [[null, 'Bearer file-key'], ['store-key', 'Bearer store-key'], ['', null]]) {
      await ollama.clear();
      await ollama.script('POST', '/api/chat', [ollamaReply('ok')]);
      if (stored !== null) await success('store_ollama_api_key', { apiKey: stored });
      await success('chat_with_agent', hello);
      const [request] = await ollama.requests();
      assert.equal(request.header('Authorization'), authorization, `stored ${stored}`);
    }
  });

  test('Ollama failures answer their texts', { skip }, async () => {
    await ollama.script('POST', '/api/chat', [{ status: 404, content_type: 'text/plain', body: 'model not found' }]);
    assert.equal(await failure('chat_with_agent', hello), 'Chat failed (404 Not Found): model not found');
    await ollama.script('POST', '/api/chat', [{ body: JSON.stringify({ model: 'm', message: { role: 'assistant', content: 'x' } }) }]);
    assert.match(await failure('chat_with_agent', hello), /^error decoding response body: missing field `done`/);
  });

  test('a Mistral turn: its members and model ids, an empty reply, the fall back to Ollama and both failing', { skip }, async () => {
    await success('store_mistral_api_key', { apiKey: 'mk-1' });
    await mistral.script('POST', '/v1/chat/completions', [
      { body: JSON.stringify({ choices: [{ message: { role: 'assistant', content: 'From Mistral' } }] }) },
      { body: '{}' },
      { status: 401, body: '{"detail":"Unauthorized"}' },
    ]);
    await ollama.script('POST', '/api/chat', [ollamaReply('From Ollama')]);
    assert.equal(await success('chat_with_agent', { message: 'hi', model: 'ministral:8b' }), 'From Mistral');
    const [first] = await mistral.requests();
    const body = JSON.parse(first.body);
    assert.deepEqual(Object.keys(body), ['model', 'messages', 'temperature', 'max_tokens', 'stream']);
    assert.equal(body.model, 'ministral-8b-latest');
    assert.ok(first.body.endsWith('"temperature":0.7,"max_tokens":4096,"stream":false}'), first.body);
    assert.equal(first.header('Authorization'), 'Bearer mk-1');

    assert.equal(await success('chat_with_agent', hello), '');
    assert.equal((await ollama.requests()).length, 0);

    assert.equal(await success('chat_with_agent', hello), 'From Ollama');
    const refused = (await mistral.requests())[2];
    const [fallback] = await ollama.requests();
    assert.deepEqual(JSON.parse(fallback.body).messages, JSON.parse(refused.body).messages);

    // When Ollama fails too, the answer names both reasons.
    await ollama.script('POST', '/api/chat', [{ status: 500, content_type: 'text/plain', body: 'down' }]);
    assert.equal(
      await failure('chat_with_agent', hello),
      'Mistral: Chat failed (401 Unauthorized): {"detail":"Unauthorized"}; Ollama: Chat failed (500 Internal Server Error): down',
    );
  });

  test('folder requests send the analysis, or the reason there is none', { skip }, async () => {
    mkdirSync(join(programRoot, 'Documents'), { recursive: true });
    writeFileSync(join(programRoot, 'Documents', 'setup.exe'), 'xx');
    await ollama.script('POST', '/api/chat', [ollamaReply('ok')]);
    await success('chat_with_agent', { message: 'look at the folder C:\\Nope\\x' });
    await success('chat_with_agent', { message: 'analyze my documents folder' });
    const [note, analysis] = (await ollama.requests()).map((request) => JSON.parse(request.body).messages.at(-1).content);
    assert.ok(note.endsWith('[Note: Attempted to scan directory but encountered error: Directory does not exist: C:\\Nope\\x]'), note);
    assert.ok(analysis.startsWith(`analyze my documents folder\n\n[Directory Scan Results for ${programRoot}/Documents]\n{`), analysis);
    assert.match(analysis, /"suspicious_files":\[\{"path":"[^"]*setup\.exe","reason":"Executable files should be scanned"/);
  });

  test('a Mistral stream pushes each piece while the rest is still held', { skip }, async () => {
    await success('store_mistral_api_key', { apiKey: 'mk' });
    await mistral.script('POST', '/v1/chat/completions', [
      {
        content_type: 'text/event-stream',
        steps: [
          { send: delta('Hel') },
          { hold: true },
          { send: delta('lo') + sse({ choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] }) + 'data: [DONE]\n\n' },
        ],
      },
    ]);
    const turn = success('chat_with_agent_stream', hello);
    await until(async () => events.all().length === 1 && (await mistral.holds()) === 1, 'the first piece while the rest is held');
    await mistral.release();
    assert.equal(await turn, 'Hello');
    await until(() => events.all().length === 3, 'the end event');
    const model = 'mistral-large-latest';
    assert.deepEqual(events.all(), [
      ['agent-stream', { content: 'Hel', done: false, model }],
      ['agent-stream', { content: 'lo', done: false, model }],
      ['agent-stream-done', { content: '', done: true, model }],
    ]);
    assert.equal((await ollama.requests()).length, 0);
  });

  test('an Ollama stream pushes its last piece with done true, and cut lines and characters once', { skip }, async () => {
    const whole = Buffer.from(ollamaLine('café', false));
    const cut = whole.indexOf(0xc3) + 1; // inside the two bytes of the e with acute
    const hex = (bytes) => ({ send_hex: Buffer.from(bytes).toString('hex') });
    await ollama.script('POST', '/api/chat', [
      {
        content_type: 'application/x-ndjson',
        steps: [
          hex(whole.subarray(0, cut)),
          hex(Buffer.concat([whole.subarray(cut, whole.length - 1), Buffer.from('\r')])),
          { send: '\n' + ollamaLine('!', false).slice(0, 9) },
          { send: ollamaLine('!', false).slice(9) + ollamaLine('', true).trimEnd() },
        ],
      },
    ]);
    assert.equal(await success('chat_with_agent_stream', hello), 'café!');
    await until(() => events.all().length === 4, 'four events');
    assert.deepEqual(
      events.all().map(([event, payload]) => [event, payload.content, payload.done]),
      [
        ['agent-stream', 'café', false],
        ['agent-stream', '!', false],
        ['agent-stream', '', true],
        ['agent-stream-done', '', true],
      ],
    );
  });

  test('stream failures: a refused Mistral key, a body cut short, a stall past the time-out', { skip }, async () => {
    await success('store_mistral_api_key', { apiKey: 'mk' });
    await mistral.script('POST', '/v1/chat/completions', [{ status: 401, body: '{"detail":"Unauthorized"}' }]);
    assert.equal(await failure('chat_with_agent_stream', hello), 'Chat failed (401 Unauthorized): {"detail":"Unauthorized"}');
    assert.equal((await ollama.requests()).length, 0);
    await forgetKeys();

    await ollama.script('POST', '/api/chat', [
      { content_type: 'application/x-ndjson', steps: [{ send: ollamaLine('Partial', false) }, { close: true }] },
    ]);
    assert.match(await failure('chat_with_agent_stream', hello), /^Stream error: ./);
    const session = await success('get_agent_session');
    assert.equal(session.messages.at(-1).role, 'user');

    await provider(ollama.base, { timeout: 1 });
    await ollama.script('POST', '/api/chat', [
      { content_type: 'application/x-ndjson', steps: [{ send: ollamaLine('Slow', false) }, { hold: true }] },
    ]);
    assert.match(await failure('chat_with_agent_stream', hello), /^Stream error: .*timed out/);
    await until(() => events.all().length === 2, 'the two pieces');
    assert.deepEqual(events.all().map(([event]) => event), ['agent-stream', 'agent-stream']);
    await ollama.release();
  });

  test('a session cleared while the reply streams gets no reply', { skip }, async () => {
    await ollama.script('POST', '/api/chat', [
      { content_type: 'application/x-ndjson', steps: [{ send: ollamaLine('One', false) }, { hold: true }, { send: ollamaLine('', true) }] },
    ]);
    const turn = success('chat_with_agent_stream', hello);
    await until(async () => (await ollama.holds()) === 1, 'the hold');
    await success('clear_agent_session');
    await ollama.release();
    assert.equal(await turn, 'One');
    assert.equal(await success('get_agent_session'), null);
    await until(() => events.all().at(-1)?.[0] === 'agent-stream-done', 'the end event');
  });

  test('models and status: the Part\'s texts, a redirect, and a reset back to the file', { skip }, async () => {
    await ollama.script('GET', '/api/tags', [
      { body: JSON.stringify({ models: [{ name: 'llama3:8b' }, { name: 'mistral:7b', size: 7 }, { name: 'Mixtral:8x7b', size: -1 }] }) },
      { status: 500, body: 'boom' },
      { status: 302, headers: { Location: `${ollama.base}/elsewhere` }, body: '' },
    ]);
    assert.deepEqual(await success('get_agent_models'), [
      { name: 'mistral:7b', size: 7, modified_at: null, digest: null },
      { name: 'Mixtral:8x7b', size: null, modified_at: null, digest: null },
    ]);
    assert.equal(await failure('get_agent_status'), 'Ollama returned status: 500 Internal Server Error');
    assert.equal(await failure('get_agent_status'), 'Ollama returned status: 302 Found');
    assert.equal((await ollama.requests()).length, 3);

    await provider(`http://127.0.0.1:${await closedPort()}`);
    assert.equal(await failure('get_agent_status'), 'Ollama not running. Start with: ollama serve');
    await provider('https://ollama.com');
    assert.equal(await failure('get_agent_status'), 'Ollama Cloud requires an API key. Add one in the settings.');

    await provider(ollama.base);
    const config = { base_url: 'http://127.0.0.1:9', api_key: null, default_model: 'codestral:22b', fast_model: 'x', deep_model: 'y', timeout_secs: 5 };
    await call('configure_agent', { config });
    assert.equal(await success('reset_agent_client'), `Client and session reset. Now using base_url: ${ollama.base}, model: mistral-large-3:675b`);
  });

  test('a self-signed https server receives nothing', { skip }, async () => {
    const secure = await startModelFake({ tls: true });
    try {
      await secure.script('GET', '/api/tags', [{ body: '{"models":[]}' }]);
      await secure.script('POST', '/api/chat', [ollamaReply('never')]);
      await provider(secure.base);
      await success('store_ollama_api_key', { apiKey: 'secret-over-tls' });
      assert.match(await failure('get_agent_models'), /certificate/i);
      assert.match(await failure('chat_with_agent', hello), /certificate/i);
      assert.deepEqual(await secure.requests(), []);
    } finally {
      await secure.stop();
    }
  });

  test('a server on another address of this machine gets no key, and Mistral there gets nothing', { skip }, async (t) => {
    const host = nonLoopbackAddress();
    if (!host) return t.skip('this machine has no address beside the loopback');
    const remote = await startModelFake({ host });
    try {
      await remote.script('POST', '/api/chat', [ollamaReply('remote')]);
      await provider(remote.base, { apiKey: 'file-secret' });
      await success('store_ollama_api_key', { apiKey: 'store-secret' });
      assert.equal(await success('chat_with_agent', hello), 'remote');
      const [request] = await remote.requests();
      assert.equal(request.header('Authorization'), null);

      // The program keeps its Mistral address for its life; another program is started for it.
      const other = await startBackEnd(binary, ['--serve'], {
        env: { ...keyring.env, HALVORIX_CONFIG_DIR: configFolder, HALVORIX_MISTRAL_API_BASE: `${remote.base}/v1` },
      });
      try {
        await provider(ollama.base);
        await ollama.script('POST', '/api/chat', [ollamaReply('local')]);
        await success('store_mistral_api_key', { apiKey: 'mistral-secret' });
        const response = await fetch(`${other.origin}/ipc/chat_with_agent`, {
          method: 'POST',
          headers: { 'X-Halvorix-Token': other.token },
          body: JSON.stringify(hello),
        });
        assert.equal(await response.json(), 'local');
        assert.equal((await remote.requests()).length, 1);
      } finally {
        await other.stop();
      }
    } finally {
      await remote.stop();
    }
  });

  test('a key holding CR LF is never sent', { skip }, async () => {
    await ollama.script('POST', '/api/chat', [ollamaReply('never')]);
    await success('store_ollama_api_key', { apiKey: 'key\r\nX-Injected: 1' });
    assert.equal(await failure('chat_with_agent', hello), INVALID_KEY('Ollama'));
    assert.equal(await failure('chat_with_agent_stream', hello), INVALID_KEY('Ollama'));
    await success('store_mistral_api_key', { apiKey: 'key\r\nX-Injected: 1' });
    assert.equal(await failure('chat_with_agent_stream', hello), INVALID_KEY('Mistral'));
    assert.equal((await ollama.requests()).length, 0);
    assert.equal((await mistral.requests()).length, 0);
  });

  test('no line the program printed holds a key or a request body', { skip }, async () => {
    await ollama.script('POST', '/api/chat', [ollamaReply('ok')]);
    await success('store_ollama_api_key', { apiKey: 'sk-printed-7f3a' });
    await success('chat_with_agent', { message: 'marker-body-91c2' });
    for (const output of [backEnd.stdout(), backEnd.stderr()]) {
      assert.equal(output.includes('sk-printed-7f3a'), false);
      assert.equal(output.includes('marker-body-91c2'), false);
    }
  });
});
