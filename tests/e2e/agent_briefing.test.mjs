// The persona briefing through the real program: its command over the loopback bridge, under
// TZ=Asia/Kathmandu, against scripted stand-ins for Ollama (named by the provider file in
// HALVORIX_CONFIG_DIR) and the Mistral API (HALVORIX_MISTRAL_API_BASE), with the keys in a keyring
// of the test's own on a private bus. The telemetry is checked against this machine's own figures.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { callCommand as call, commandFailure as failure, commandValue as success, startBackEnd, until } from './harness.mjs';
import { keyringUnavailable, startKeyring } from './keyring.mjs';
import { providerFolder, startModelFake } from './model_fake.mjs';

const binary = process.env.HALVORIX_BIN;
const unavailable = await keyringUnavailable();
const skip = unavailable ?? false;

const ZONE = 'Asia/Kathmandu';
const FIELDS = ['briefing_id', 'timestamp', 'narrative', 'headline', 'mood', 'facts_count'];
const OPENING =
  'You are HALVO, an elite AI cybersecurity analyst embedded in a desktop security suite.\n' +
  'You speak in first person like a detective giving a status briefing — confident, observant,\n' +
  'occasionally dramatic but always grounded in data.\n\n' +
  "Here is the live telemetry from the system you're protecting:\n\n";
const CLOSING =
  '\n\nWrite a short briefing (3-5 paragraphs, under 200 words total). Things to include:\n' +
  '- Open with the time and a one-line mood read ("Quiet night" or "Busy afternoon")\n' +
  '- Call out anything interesting: high CPU, many connections, suspicious process names\n' +
  '- Mention specific numbers — processes, connections, memory\n' +
  '- Sprinkle in one cybersecurity fact or tip naturally\n' +
  '- Close with your assessment: is the system looking clean, or should the operator worry?\n' +
  '- Tone: film-noir detective meets SOC analyst. Dry wit welcome.\n\n' +
  'Also provide:\n' +
  '1. A one-line HEADLINE (max 8 words, punchy)\n' +
  '2. A MOOD: one of "calm", "alert", or "critical"\n\n' +
  'Format your response as JSON:\n' +
  '{"headline": "...", "mood": "...", "narrative": "..."}\n' +
  'Return ONLY valid JSON, no markdown fences.';
const OLLAMA_TAIL = '"stream":false,"options":{"temperature":0.8,"num_predict":4096}}';

const ollamaReply = (content) => ({
  body: JSON.stringify({ model: 'm', created_at: '2026-01-01T00:00:00Z', message: { role: 'assistant', content }, done: true }),
});
const mistralReply = (content) => ({ body: JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }) });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The wall-clock fields of an instant in ZONE.
function zoned(ms) {
  const format = new Intl.DateTimeFormat('en-US', {
    timeZone: ZONE, hourCycle: 'h23', weekday: 'long', month: 'long', year: 'numeric', day: 'numeric',
    hour: '2-digit', minute: '2-digit', second: '2-digit',
  });
  const parts = Object.fromEntries(format.formatToParts(new Date(ms)).map(({ type, value }) => [type, value]));
  return { ...parts, monthNumber: new Date(ms).toLocaleString('en-US', { timeZone: ZONE, month: '2-digit' }) };
}
const pad = (n) => String(n).padStart(2, '0');
const timestampAt = (ms) => {
  const z = zoned(ms);
  return `${z.year}-${z.monthNumber}-${pad(z.day)} ${z.hour}:${z.minute}:${z.second}`;
};
const telemetryTimeAt = (ms) => {
  const z = zoned(ms);
  const hour = Number(z.hour);
  const twelve = pad(hour % 12 === 0 ? 12 : hour % 12);
  return `${twelve}:${z.minute} ${hour < 12 ? 'AM' : 'PM'} on ${z.weekday}, ${z.month} ${String(z.day).padStart(2, ' ')}, ${z.year}`;
};

// The machine's TCP sockets in the two states the briefing counts.
function socketCounts() {
  const counts = { established: 0, listening: 0 };
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try {
      text = readFileSync(table, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const state = line.trim().split(/\s+/)[3];
      if (state === '01') counts.established += 1;
      if (state === '0A') counts.listening += 1;
    }
  }
  return counts;
}

// The command names of the machine's processes, kernel threads left out as the program leaves
// them out.
const KERNEL_THREAD = 0x00200000;
function processNames() {
  const names = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const flags = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[6]);
      if ((flags & KERNEL_THREAD) === 0) names.push(stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
    } catch {
      // ended meanwhile
    }
  }
  return names;
}

const GIB = 1024 ** 3;
function memoryGib() {
  const meminfo = readFileSync('/proc/meminfo', 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(meminfo)[1]);
  return { total: (kib('MemTotal') * 1024) / GIB, used: ((kib('MemTotal') - kib('MemAvailable')) * 1024) / GIB };
}

const within = (value, low, high, slack) => value >= low - slack && value <= high + slack;

describe('the persona briefing through the real program', () => {
  let work;
  let keyring;
  let ollama;
  let mistral;
  let backEnd;

  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-briefing-e2e-'));
    keyring = await startKeyring(join(work, 'keyring'));
    ollama = await startModelFake();
    mistral = await startModelFake();
    const provider = providerFolder(join(work, 'provider'), ollama.base);
    mkdirSync(join(work, 'program'));
    backEnd = await startBackEnd(binary, ['--serve'], {
      root: join(work, 'program'),
      env: { ...keyring.env, TZ: ZONE, HALVORIX_CONFIG_DIR: provider, HALVORIX_MISTRAL_API_BASE: `${mistral.base}/v1` },
    });
  });
  after(async () => {
    await backEnd?.stop();
    await ollama?.stop();
    await mistral?.stop();
    await keyring?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });
  beforeEach(async () => {
    if (unavailable) return;
    await call(backEnd, 'delete_mistral_api_key');
    await ollama.clear();
    await mistral.clear();
  });

  test('the fields in order, the local time taken before the model is asked, the prompt around six lines of this machine', { skip }, async () => {
    const session = await success(backEnd, 'start_agent_session');
    await ollama.script('POST', '/api/chat', [{ ...ollamaReply('{"headline":"H","mood":"calm","narrative":"N"}'), hold_before_status: true }]);
    const sockets = socketCounts();
    const names = processNames();
    const started = Date.now();
    const pending = success(backEnd, 'generate_halvo_briefing');
    await until(async () => (await ollama.holds()) === 1, 'the model asked');
    const asked = Date.now();
    await sleep(2100);
    await ollama.release();
    const briefing = await pending;
    const socketsAfter = socketCounts();
    const namesAfter = processNames();

    assert.deepEqual(Object.keys(briefing), FIELDS);
    assert.deepEqual([briefing.headline, briefing.mood, briefing.narrative], ['H', 'calm', 'N']);
    const instants = [];
    for (let ms = Math.floor(started / 1000) * 1000; ms <= asked; ms += 1000) instants.push(ms);
    const at = instants.find((ms) => timestampAt(ms) === briefing.timestamp);
    assert.ok(at !== undefined, `${briefing.timestamp} is no Kathmandu time between the call and the model's question`);
    assert.equal(briefing.briefing_id, `HB-${briefing.timestamp.slice(11).replaceAll(':', '')}`);

    const [request] = await ollama.requests();
    assert.ok(request.body.endsWith(OLLAMA_TAIL), request.body);
    const body = JSON.parse(request.body);
    assert.equal(body.model, 'mistral-large-3:675b');
    assert.equal(body.messages.length, 1);
    assert.equal(body.messages[0].role, 'user');
    const prompt = body.messages[0].content;
    assert.ok(prompt.startsWith(OPENING) && prompt.endsWith(CLOSING), prompt);
    const lines = prompt.slice(OPENING.length, prompt.length - CLOSING.length).split('\n');
    assert.equal(lines.length, 7);
    assert.equal(lines[6], '');

    assert.equal(lines[0], `Current time: ${telemetryTimeAt(at)}`);
    const cpu = /^CPU usage: (\d+\.\d)%$/.exec(lines[1]);
    assert.ok(cpu && Number(cpu[1]) <= 100, lines[1]);
    const memory = /^Memory: (\d+\.\d) GB \/ (\d+\.\d) GB \((\d+)% used\)$/.exec(lines[2]);
    assert.ok(memory, lines[2]);
    const gib = memoryGib();
    assert.ok(Math.abs(Number(memory[2]) - gib.total) <= 0.05 + 1e-9, `${lines[2]} against ${gib.total} GiB`);
    assert.ok(Math.abs(Number(memory[3]) - (Number(memory[1]) / Number(memory[2])) * 100) <= 1.5, lines[2]);
    const processes = /^Active processes: (\d+)$/.exec(lines[3]);
    assert.ok(processes, lines[3]);
    assert.equal(briefing.facts_count, Number(processes[1]));
    const slack = Math.max(20, names.length / 5);
    assert.ok(within(briefing.facts_count, Math.min(names.length, namesAfter.length), Math.max(names.length, namesAfter.length), slack), lines[3]);
    const network = /^Network: (\d+) established connections, (\d+) listening ports$/.exec(lines[4]);
    assert.ok(network, lines[4]);
    for (const [i, key] of [[1, 'established'], [2, 'listening']]) {
      const low = Math.min(sockets[key], socketsAfter[key]);
      const high = Math.max(sockets[key], socketsAfter[key]);
      assert.ok(within(Number(network[i]), low, high, 10), `${lines[4]}: ${key} ${low}..${high}`);
    }
    const notable = /^Notable processes running: (.*)$/.exec(lines[5])[1].split(', ');
    const known = [...names, ...namesAfter];
    assert.ok(notable.length <= 15);
    assert.deepEqual(notable, [...new Set(notable)].sort((a, b) => (Buffer.from(a) < Buffer.from(b) ? -1 : 1)));
    for (const name of notable) assert.ok(known.some((comm) => name.startsWith(comm)), `${name} is no process here`);

    assert.deepEqual(await success(backEnd, 'get_agent_session'), session);
  });

  test('through Mistral with temperature 0.8, and its fall back to Ollama', { skip }, async () => {
    await success(backEnd, 'store_mistral_api_key', { apiKey: 'mk-briefing' });
    await mistral.script('POST', '/v1/chat/completions', [
      mistralReply('{"headline":"From Mistral","mood":"alert","narrative":"M"}'),
      { status: 500, body: 'down' },
    ]);
    await ollama.script('POST', '/api/chat', [ollamaReply('{"headline":"From Ollama","mood":"calm","narrative":"O"}')]);
    assert.equal((await success(backEnd, 'generate_halvo_briefing')).headline, 'From Mistral');
    assert.equal((await success(backEnd, 'generate_halvo_briefing')).headline, 'From Ollama');
    const [first, second] = await mistral.requests();
    assert.ok(first.body.endsWith('"temperature":0.8,"max_tokens":4096,"stream":false}'), first.body);
    assert.equal(JSON.parse(first.body).model, 'mistral-large-latest');
    assert.equal(first.header('Authorization'), 'Bearer mk-briefing');
    const [fallback] = await ollama.requests();
    assert.deepEqual(JSON.parse(fallback.body).messages, JSON.parse(second.body).messages);
  });

  test('what the reply becomes, and a model failure answered unchanged', { skip }, async () => {
    const cases = [
      ['```json\n{"headline":"Fenced","mood":"critical","narrative":"Inside"}\n```', 'Fenced', 'critical', 'Inside'],
      ['  The night was quiet.  ', 'System Status Report', 'calm', 'The night was quiet.'],
      ['{"mood":"alert"}', 'Status Report', 'alert', '{"mood":"alert"}'],
      ['{"headline":"H","mood":"spooky","narrative":"N"}', 'H', 'spooky', 'N'],
      ['["not", "an", "object"]', 'Status Report', 'calm', '["not", "an", "object"]'],
      ['{"headline":"H"} and then some', 'System Status Report', 'calm', '{"headline":"H"} and then some'],
      ['   ', 'System Status Report', 'calm', ''],
    ];
    await ollama.script('POST', '/api/chat', cases.map(([content]) => ollamaReply(content)));
    for (const [content, headline, mood, narrative] of cases) {
      const briefing = await success(backEnd, 'generate_halvo_briefing');
      assert.deepEqual([briefing.headline, briefing.mood, briefing.narrative], [headline, mood, narrative], content);
    }
    await ollama.script('POST', '/api/chat', [{ status: 404, content_type: 'text/plain', body: 'model not found' }]);
    assert.equal(await failure(backEnd, 'generate_halvo_briefing'), 'Chat failed (404 Not Found): model not found');
  });
});
