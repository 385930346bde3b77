// Image analysis, the investigation dossier and the security questions through the real program:
// each command over the loopback bridge against scripted stand-ins for the Mistral API
// (HALVORIX_MISTRAL_API_BASE) and Ollama (the provider file in HALVORIX_CONFIG_DIR), with the keys
// in a keyring of the test's own on a private bus.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { callCommand as call, commandFailure as failure, commandValue as success, openEvents, startBackEnd, until } from './harness.mjs';
import { keyringUnavailable, startKeyring } from './keyring.mjs';
import { providerFolder, startModelFake, writeProviderFile } from './model_fake.mjs';

const binary = process.env.HALVORIX_BIN;
const unavailable = await keyringUnavailable();
const skip = unavailable ?? false;

const COMPLETIONS = '/v1/chat/completions';
const LIMIT = 5 * 1024 * 1024;
const pngOfSize = (size) => {
  const bytes = Buffer.alloc(size, 0x78);
  Buffer.from('89504e470d0a1a0a', 'hex').copy(bytes);
  return bytes.toString('base64');
};
const PNG = pngOfSize(16);
const completion = (content) => ({ body: JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }) });
const delta = (content) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`;
const ollamaReply = (content) => ({ body: JSON.stringify({ model: 'm', message: { role: 'assistant', content }, done: true }) });
const piece = (content, done = false) => ['pixtral-stream', { content, done }];
const progress = (stage, message) => ['dossier-progress', { stage, message }];
const ANALYZING = progress('analyzing', 'Pixtral is examining the evidence...');
const NARRATING = progress('narrating', 'Composing intelligence briefing...');
const COMPLETE = progress('complete', 'Dossier ready.');

describe('vision, dossier and security analysis through the real program', () => {
  let work;
  let keyring;
  let mistral;
  let ollama;
  let untrusted;
  let backEnd;
  let provider;
  let events;

  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-vision-e2e-'));
    keyring = await startKeyring(join(work, 'keyring'));
    mistral = await startModelFake();
    ollama = await startModelFake();
    untrusted = await startModelFake({ tls: true });
    provider = providerFolder(join(work, 'provider'), ollama.base);
    mkdirSync(join(work, 'program'));
    backEnd = await startBackEnd(binary, ['--serve'], {
      root: join(work, 'program'),
      env: { ...keyring.env, HALVORIX_CONFIG_DIR: provider, HALVORIX_MISTRAL_API_BASE: `${mistral.base}/v1` },
    });
    events = await openEvents(backEnd);
  });
  after(async () => {
    events?.close();
    await backEnd?.stop();
    await mistral?.stop();
    await ollama?.stop();
    await untrusted?.stop();
    await keyring?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });
  beforeEach(async () => {
    if (unavailable) return;
    await call(backEnd, 'delete_mistral_api_key');
    await mistral.clear();
    await ollama.clear();
    events.clear();
  });

  test('no Mistral key: the texts before any image check, and nothing sent', { skip }, async () => {
    assert.equal(await failure(backEnd, 'analyze_image_with_pixtral', { imageBase64: 'not base64' }), 'Mistral API key required for Pixtral vision analysis');
    assert.equal(await failure(backEnd, 'generate_investigation_dossier', { imageBase64: 'not base64' }), 'Mistral API key required for investigation dossier');
    assert.deepEqual(await mistral.requests(), []);
  });

  test('Pixtral: the first piece while the rest is held, the body as specified, 401, a cut and a stalled stream', { skip }, async () => {
    await success(backEnd, 'store_mistral_api_key', { apiKey: 'mk' });
    await mistral.script('POST', COMPLETIONS, [
      { content_type: 'text/event-stream', steps: [{ send: delta('Hel') }, { hold: true }, { send: `${delta('lo')}data: [DONE]\n\n` }] },
    ]);
    const pending = success(backEnd, 'analyze_image_with_pixtral', { imageBase64: PNG });
    await until(async () => events.all().length === 1 && (await mistral.holds()) === 1, 'the first piece while the rest is held');
    assert.deepEqual(events.all(), [piece('Hel')]);
    await mistral.release();
    assert.equal(await pending, 'Hello');
    await until(() => events.all().length === 3, 'the final event');
    assert.deepEqual(events.all(), [piece('Hel'), piece('lo'), piece('', true)]);
    events.clear();
    const [request] = await mistral.requests();
    const body = JSON.parse(request.body);
    assert.deepEqual(Object.keys(body), ['model', 'messages', 'max_tokens', 'temperature', 'stream']);
    assert.equal(body.model, 'pixtral-large-latest');
    assert.ok(request.body.endsWith('"max_tokens":4096,"temperature":0.3,"stream":true}'), request.body);

    await mistral.script('POST', COMPLETIONS, [{ status: 401, content_type: 'text/plain', body: 'no' }]);
    assert.equal(await failure(backEnd, 'analyze_image_with_pixtral', { imageBase64: PNG }), 'Pixtral API error (401 Unauthorized): no');
    await mistral.script('POST', COMPLETIONS, [{ content_type: 'text/event-stream', steps: [{ send: delta('part') }, { close: true }] }]);
    assert.match(await failure(backEnd, 'analyze_image_with_pixtral', { imageBase64: PNG }), /^Pixtral stream error: /);

    // A service that stops sending is given up at the client's time-out; the next use builds the
    // client anew from the provider file.
    writeProviderFile(provider, ollama.base, { timeout: 1 });
    await success(backEnd, 'clear_agent_session');
    await mistral.script('POST', COMPLETIONS, [{ content_type: 'text/event-stream', steps: [{ send: delta('stalled') }, { hold: true }] }]);
    try {
      assert.match(await failure(backEnd, 'analyze_image_with_pixtral', { imageBase64: PNG }), /^Pixtral stream error: /);
    } finally {
      await mistral.release();
      writeProviderFile(provider, ollama.base);
      await success(backEnd, 'clear_agent_session');
    }

    // Events keep their order: a whole stream after the failures shows that none of them ended
    // with a final event, and that the refused one emitted nothing.
    await mistral.script('POST', COMPLETIONS, [{ content_type: 'text/event-stream', steps: [{ send: `${delta('end')}data: [DONE]\n\n` }] }]);
    assert.equal(await success(backEnd, 'analyze_image_with_pixtral', { imageBase64: PNG }), 'end');
    await until(() => events.all().at(-1)?.[1].done === true, 'the final event of the whole stream');
    assert.deepEqual(events.all(), [piece('part'), piece('stalled'), piece('end'), piece('', true)]);
  });

  test('images: refused ones send nothing, 5 MiB goes whole, JPEG and GIF are announced as such', { skip }, async () => {
    await success(backEnd, 'store_mistral_api_key', { apiKey: 'mk' });
    const unsupported = 'Unsupported image type: only PNG, JPEG, WebP and GIF images can be analyzed';
    for (const [image, text] of [
      ['iVBOR w0K', 'Image is not valid Base64: invalid byte 0x20 at offset 5'],
      [`data:image/png;base64,${PNG}`, 'Image is not valid Base64: invalid character \':\' at offset 4'],
      [Buffer.from('plain text').toString('base64'), unsupported],
      [Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>').toString('base64'), unsupported],
      ['', unsupported],
      [pngOfSize(LIMIT + 1), 'Image too large: 5242881 bytes; the limit is 5242880 bytes (5 MiB)'],
    ]) {
      assert.equal(await failure(backEnd, 'generate_investigation_dossier', { imageBase64: image }), text);
    }
    assert.deepEqual(await mistral.requests(), []);

    await mistral.script('POST', COMPLETIONS, [completion('[]')]);
    const largest = pngOfSize(LIMIT);
    for (const [image, type] of [
      [largest, 'image/png'],
      [Buffer.from('ffd8ffe000104a464946', 'hex').toString('base64'), 'image/jpeg'],
      [Buffer.from('GIF89a\x01\x00\x01\x00', 'latin1').toString('base64'), 'image/gif'],
    ]) {
      await mistral.clear();
      await mistral.script('POST', COMPLETIONS, [completion('[]')]);
      await success(backEnd, 'generate_investigation_dossier', { imageBase64: image });
      const [vision] = await mistral.requests();
      assert.equal(JSON.parse(vision.body).messages[0].content[1].image_url.url, `data:${type};base64,${image}`);
    }
    // In order: the refused images emitted nothing before the three dossiers' stages.
    await until(() => events.all().length === 9, 'the stages of three dossiers');
    assert.deepEqual(events.all(), Array(3).fill([ANALYZING, NARRATING, COMPLETE]).flat());
  });

  test('dossier: 429, and a self-signed service receives nothing', { skip }, async () => {
    await success(backEnd, 'store_mistral_api_key', { apiKey: 'mk' });
    await mistral.script('POST', COMPLETIONS, [{ status: 429, content_type: 'text/plain', body: 'slow' }]);
    assert.equal(await failure(backEnd, 'generate_investigation_dossier', { imageBase64: PNG }), 'Pixtral error (429 Too Many Requests): slow');
    await untrusted.script('POST', COMPLETIONS, [completion('[]')]);
    const other = await startBackEnd(binary, ['--serve'], {
      root: join(work, 'program'),
      env: { ...keyring.env, HALVORIX_MISTRAL_API_BASE: `${untrusted.base}/v1` },
    });
    try {
      assert.match(await failure(other, 'generate_investigation_dossier', { imageBase64: PNG }), /^Pixtral request failed: /);
    } finally {
      await other.stop();
    }
    assert.deepEqual(await untrusted.requests(), []);
  });

  test('dossier: each stage announced before its reply, and a failed narration keeps the dossier', { skip }, async () => {
    await success(backEnd, 'store_mistral_api_key', { apiKey: 'mk' });
    const findings = completion('[{"severity":"critical"}]');
    await mistral.script('POST', COMPLETIONS, [{ ...findings, hold_before_status: true }, { ...completion('Noted.'), hold_before_status: true }]);
    const pending = success(backEnd, 'generate_investigation_dossier', { imageBase64: PNG });
    await until(async () => events.all().length === 1 && (await mistral.holds()) === 1, 'the vision model asked');
    assert.deepEqual(events.all(), [ANALYZING]);
    await mistral.release();
    await until(async () => events.all().length === 2 && (await mistral.holds()) === 1, 'the narration asked');
    assert.equal((await mistral.requests()).length, 2);
    assert.deepEqual(events.all(), [ANALYZING, NARRATING]);
    await mistral.release();
    assert.equal((await pending).narrative, 'Noted.');
    await until(() => events.all().length === 3, 'the end event');
    assert.deepEqual(events.all().at(-1), COMPLETE);

    const unavailable = 'Unable to generate narration. Review the findings above.';
    const failed = 'Briefing generation failed — please review findings manually.';
    for (const [narration, narrative] of [
      [{ status: 500, content_type: 'text/plain', body: 'oops' }, unavailable],
      [{ content_type: 'text/plain', body: 'not json' }, failed],
      [{ body: '{"choices":[{"message":{}}]}' }, failed],
      [{ content_type: 'application/json', steps: [{ send: '{"cho' }, { close: true }] }, failed],
    ]) {
      await mistral.clear();
      events.clear();
      await mistral.script('POST', COMPLETIONS, [findings, narration]);
      const dossier = await success(backEnd, 'generate_investigation_dossier', { imageBase64: PNG });
      assert.equal(dossier.narrative, narrative, JSON.stringify(narration));
      assert.equal(dossier.classification, 'TOP SECRET');
      assert.equal(dossier.findings.length, 1);
      await until(() => events.all().length === 3, 'three events');
      assert.deepEqual(events.all(), [ANALYZING, NARRATING, COMPLETE]);
    }
  });

  test('security analysis through Ollama and recommendations through Mistral', { skip }, async () => {
    await ollama.script('POST', '/api/chat', [
      ollamaReply('```json\n{"summary":"S","risk_level":"high","recommendations":["r"],"threats_detected":[]}\n```'),
    ]);
    assert.deepEqual(await success(backEnd, 'analyze_security', { context: 'ctx' }), {
      summary: 'S', risk_level: 'high', recommendations: ['r'], threats_detected: [],
    });
    const [asked] = await ollama.requests();
    assert.ok(asked.body.includes('"options":{"temperature":0.3,'), asked.body);
    assert.equal(JSON.parse(asked.body).model, 'mistral-large-3:675b');

    await ollama.script('POST', '/api/chat', [{ status: 503, content_type: 'text/plain', body: 'down' }]);
    assert.equal(await failure(backEnd, 'get_security_recommendations'), 'Chat failed (503 Service Unavailable): down');

    await success(backEnd, 'store_mistral_api_key', { apiKey: 'mk' });
    await mistral.script('POST', COMPLETIONS, [completion('١. Patch\n½ Back up\nⅫ Lock\n- 10 Review')]);
    assert.deepEqual(await success(backEnd, 'get_security_recommendations'), ['Patch', 'Back up', 'Lock', 'Review']);
    const [request] = await mistral.requests();
    assert.equal(JSON.parse(request.body).model, 'mistral-large-latest');
    assert.ok(request.body.includes('"temperature":0.5,'), request.body);
  });
});
