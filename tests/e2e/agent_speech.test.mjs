// Speech and voices through the real program: its commands over the loopback bridge against the
// scripted stand-in for ElevenLabs (named by HALVORIX_ELEVENLABS_API_BASE), with the key in a
// keyring of the test's own on a private bus.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import {
  callCommand as call, closedPort, commandFailure as failure, commandValue as success, startBackEnd, until,
} from './harness.mjs';
import { keyringUnavailable, startKeyring } from './keyring.mjs';
import { startModelFake } from './model_fake.mjs';

const binary = process.env.HALVORIX_BIN;
const unavailable = await keyringUnavailable();
const skip = unavailable ?? false;

const KEY = 'xi-e2e-key-5b1c';
const DEFAULT_VOICE = '5cVNuMBWdU6DJjJJdH0A';
const SPEECH = `/elevenlabs/v1/text-to-speech/${DEFAULT_VOICE}`;
const VOICES = '/elevenlabs/v1/voices';
const MISSING = {
  text_to_speech: 'ElevenLabs API key not found. Add it in Settings.',
  narrate_dossier: 'ElevenLabs API key not found. Add it in Settings to enable voice briefings.',
  get_elevenlabs_voices: 'ElevenLabs API key not found',
};
const STATUS_PREFIX = { text_to_speech: 'ElevenLabs API error (', narrate_dossier: 'ElevenLabs error (' };
const READ_PREFIX = { text_to_speech: 'Failed to read audio response: ', narrate_dossier: 'Failed to read audio: ' };
const SETTINGS = {
  text_to_speech: '{"stability":0.5,"similarity_boost":0.75,"style":0.3,"use_speaker_boost":true}',
  narrate_dossier: '{"stability":0.65,"similarity_boost":0.8,"style":0.45,"use_speaker_boost":true}',
};
const SPEAKERS = ['text_to_speech', 'narrate_dossier'];

// Bytes that are no UTF-8 text: every value, repeated.
const audioBytes = (length) => Buffer.from(Array.from({ length }, (_, i) => (i * 37 + 0x80) % 256));
const audio = (bytes) => ({ content_type: 'audio/mpeg', body_base64: bytes.toString('base64') });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('speech and voices through the real program', () => {
  let work;
  let keyring;
  let eleven;
  let silent;
  let backEnd;
  let quiet;
  let neverAnswered;

  // Another program on the same keyring, its speech service at `base`.
  const programAt = (base, env = {}) =>
    startBackEnd(binary, ['--serve'], { env: { ...keyring.env, HALVORIX_ELEVENLABS_API_BASE: base, ...env } });

  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-speech-e2e-'));
    keyring = await startKeyring(join(work, 'keyring'));
    eleven = await startModelFake();
    mkdirSync(join(work, 'program'));
    backEnd = await startBackEnd(binary, ['--serve'], {
      root: join(work, 'program'),
      env: { ...keyring.env, HALVORIX_ELEVENLABS_API_BASE: eleven.elevenlabs },
    });
    await success(backEnd, 'store_elevenlabs_api_key', { apiKey: KEY });
    // A service that takes the request and never answers, on a program of its own whose idle
    // limit is lowered from two minutes to three seconds: it is given up while the other tests run.
    silent = await startModelFake();
    await silent.script('POST', SPEECH, [{ ...audio(audioBytes(3)), hold_before_status: true }]);
    quiet = await programAt(silent.elevenlabs, { HALVORIX_ELEVENLABS_IDLE_SECONDS: '3' });
    neverAnswered = call(quiet, 'narrate_dossier', { text: 'anyone there?', voiceId: null });
    await until(async () => (await silent.holds()) === 1, 'the silent service holds the request');
  });
  after(async () => {
    await quiet?.stop();
    await backEnd?.stop();
    await silent?.stop();
    await eleven?.stop();
    await keyring?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });
  beforeEach(async () => {
    if (unavailable) return;
    await eleven.clear();
  });

  test('without a key each command answers its text and sends nothing; so without a keyring, at once', { skip }, async () => {
    await success(backEnd, 'delete_elevenlabs_api_key');
    try {
      for (const [cmd, text] of Object.entries(MISSING)) assert.equal(await failure(backEnd, cmd, { text: 'hi' }), text);
    } finally {
      await success(backEnd, 'store_elevenlabs_api_key', { apiKey: KEY });
    }
    const keyless = await startBackEnd(binary, ['--serve'], { env: { HALVORIX_ELEVENLABS_API_BASE: eleven.elevenlabs } });
    try {
      for (const [cmd, text] of Object.entries(MISSING)) assert.equal(await failure(keyless, cmd, { text: 'hi' }), text);
    } finally {
      await keyless.stop();
    }
    assert.deepEqual(await eleven.requests(), []);
  });

  test('the default voice, the three headers, both bodies exactly, and the served bytes as standard Base64', { skip }, async () => {
    const served = [audioBytes(300), audioBytes(301), audioBytes(302), Buffer.alloc(0)];
    await eleven.script('POST', SPEECH, served.map(audio));
    const answers = [];
    for (const [i, bytes] of served.entries()) {
      const cmd = SPEAKERS[i % 2];
      answers.push(await success(backEnd, cmd, i === 0 ? { text: 'Hello' } : { text: 'Hello', voiceId: null }));
      assert.equal(answers[i], bytes.toString('base64'), `${bytes.length} bytes`);
    }
    // Closed by "=" as RFC 4648 prescribes: none for 3n bytes, two for 3n+1, one for 3n+2.
    assert.deepEqual(answers.map((answer) => answer.length - answer.replace(/=+$/, '').length), [0, 2, 1, 0]);
    const requests = await eleven.requests();
    assert.equal(requests.length, 4);
    for (const [i, request] of requests.entries()) {
      const cmd = SPEAKERS[i % 2];
      assert.equal(request.method, 'POST');
      assert.equal(request.target, SPEECH);
      assert.equal(request.header('xi-api-key'), KEY);
      assert.equal(request.header('Content-Type'), 'application/json');
      assert.equal(request.header('Accept'), 'audio/mpeg');
      assert.equal(request.body, `{"text":"Hello","model_id":"eleven_multilingual_v2","voice_settings":${SETTINGS[cmd]}}`);
    }
  });

  test('texts go as given, markup and all, an empty one too; each voice id stays one segment', { skip }, async () => {
    await eleven.script('POST', SPEECH, [audio(audioBytes(3))]);
    const long = '# **Report** `code` _x_ ~y~ > [link](http://x) <b>é</b> "q"\n'.repeat(80);
    for (const text of [long, '']) await success(backEnd, 'narrate_dossier', { text, voiceId: null });
    const [first, second] = await eleven.requests();
    assert.equal(JSON.parse(first.body).text, long);
    assert.equal(JSON.parse(second.body).text, '');

    await eleven.clear();
    const segments = [
      ['a/b', 'a%2Fb'],
      ['..', '%2E%2E'],
      ['x?y#z', 'x%3Fy%23z'],
      ['é v', '%C3%A9%20v'],
      ['%2F', '%252F'],
      ['', ''],
    ];
    for (const [voiceId] of segments) await call(backEnd, 'text_to_speech', { text: 't', voiceId });
    const targets = (await eleven.requests()).map((request) => request.target);
    assert.deepEqual(targets, segments.map(([, segment]) => `/elevenlabs/v1/text-to-speech/${segment}`));
  });

  test('a status outside 200-299 and a body cut short answer their texts', { skip }, async () => {
    const denied = '{"detail":{"status":"invalid_api_key"}}';
    for (const cmd of SPEAKERS) {
      await eleven.script('POST', SPEECH, [
        { status: 401, body: denied },
        { status: 599, content_type: 'text/plain', body: 'odd' },
        { content_type: 'audio/mpeg', steps: [{ send_hex: 'fffb9064' }, { close: true }] },
      ]);
      assert.equal(await failure(backEnd, cmd, { text: 't' }), `${STATUS_PREFIX[cmd]}401 Unauthorized): ${denied}`);
      assert.equal(await failure(backEnd, cmd, { text: 't' }), `${STATUS_PREFIX[cmd]}599 <unknown status code>): odd`);
      const cut = await failure(backEnd, cmd, { text: 't' });
      assert.ok(cut.startsWith(READ_PREFIX[cmd]) && cut.length > READ_PREFIX[cmd].length, cut);
    }
  });

  test('nothing listening, and a self-signed https service that receives nothing', { skip }, async () => {
    const secure = await startModelFake({ tls: true });
    try {
      await secure.script('POST', SPEECH, [audio(audioBytes(3))]);
      for (const base of [`http://127.0.0.1:${await closedPort()}/elevenlabs`, secure.elevenlabs]) {
        const program = await programAt(base);
        try {
          for (const cmd of SPEAKERS) {
            const text = await failure(program, cmd, { text: 't' });
            assert.match(text, /^ElevenLabs API request failed: ./, base);
          }
        } finally {
          await program.stop();
        }
      }
      assert.deepEqual(await secure.requests(), []);
    } finally {
      await secure.stop();
    }
  });

  test('four syntheses held two seconds at once finish together', { skip }, async () => {
    const bytes = audioBytes(4096);
    await eleven.script('POST', SPEECH, [{ ...audio(bytes), hold_before_status: true }]);
    let answered = 0;
    const calls = Array.from({ length: 4 }, () =>
      success(backEnd, 'narrate_dossier', { text: 'together' }).then((value) => {
        answered += 1;
        return value;
      }),
    );
    await until(async () => (await eleven.holds()) === 4, 'four requests held at once');
    await sleep(2000);
    assert.equal(answered, 0);
    for (let i = 0; i < 4; i += 1) await eleven.release();
    assert.deepEqual(await Promise.all(calls), Array(4).fill(bytes.toString('base64')));
  });

  test('a service silent for 20 s is waited for', { skip }, async () => {
    await eleven.script('POST', SPEECH, [{ ...audio(audioBytes(5)), hold_before_status: true }]);
    const waiting = success(backEnd, 'text_to_speech', { text: 'patience' });
    await until(async () => (await eleven.holds()) === 1, 'the request held');
    await sleep(20_000);
    await eleven.release();
    assert.equal(await waiting, audioBytes(5).toString('base64'));
  });

  test('voices: the list as received, member order kept, and the two failures', { skip }, async () => {
    const list = '{"voices":[{"voice_id":"v1","name":"Rachel","labels":{"zeta":"1","alpha":"2"},"settings":null}],"has_more":false}';
    await eleven.script('GET', VOICES, [{ body: list }, { status: 500, body: 'boom' }, { body: 'not json' }]);
    assert.equal(JSON.stringify(await success(backEnd, 'get_elevenlabs_voices')), list);
    assert.equal(await failure(backEnd, 'get_elevenlabs_voices'), 'Failed to fetch voices: 500 Internal Server Error');
    assert.match(await failure(backEnd, 'get_elevenlabs_voices'), /^Failed to parse voices: ./);
    const requests = await eleven.requests();
    assert.equal(requests.length, 3);
    assert.equal(requests[0].method, 'GET');
    assert.equal(requests[0].header('xi-api-key'), KEY);
  });

  test('a service that never answers is given up after the idle limit', { skip }, async () => {
    const answer = await neverAnswered;
    assert.equal(answer.ok, false);
    assert.match(answer.value, /^ElevenLabs API request failed: Operation too slow/);
  });

  test('no line the program printed holds the key or a text it spoke', { skip }, async () => {
    await eleven.script('POST', SPEECH, [audio(audioBytes(3))]);
    await success(backEnd, 'narrate_dossier', { text: 'marker-speech-7d1e' });
    for (const output of [backEnd.stdout(), backEnd.stderr(), quiet.stdout(), quiet.stderr()]) {
      assert.equal(output.includes(KEY), false);
      assert.equal(output.includes('marker-speech-7d1e'), false);
    }
  });
});
