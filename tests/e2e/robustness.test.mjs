// The whole command surface of the bridge under hostile input: every command of the list,
// registered or not, with each of its arguments in turn given a wrong type, an extreme or
// malformed value or an awkward path inside a scratch folder, then eight kept-alive clients at
// once. Whatever it is given, the program must answer every call (200 with JSON, 422 with a
// failure text, 400 only for a body that is not JSON), stay up and free of sanitizer reports,
// end cleanly, keep its database whole and write nothing outside its private root.
//
// The commands meet their hostile values side by side, each command's in turn on one client and
// in a scratch folder of its own, so that what one command leaves there (an export, a moved file)
// is never another's input and every run gives each call the same world.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { Agent, createServer, request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, isAbsolute, join, relative } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { closedPort, startBackEnd } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// Hang detectors only: a call, or a whole phase, that takes this long has stopped. A memory scan
// reads every process of the machine, which beside the other tests may take minutes.
const CALL_LIMIT_MS = 300_000;
const PHASE_LIMIT_MS = 600_000;
const CLIENTS = 8;
const CALLS_PER_CLIENT = 400;
// Commands that meet their hostile values at the same time: the program waits on tools, files and
// closed ports for part of many calls, and a machine of two cores still keeps up with four.
const SIDE_BY_SIDE = 4;
const MiB = 1 << 20;

// ---- JSON written by hand -------------------------------------------------------------------

// A piece of JSON text sent as it stands, for what JSON.stringify cannot say: integers beyond
// 2^53, lone surrogate escapes, bytes that are not UTF-8. `refusal` is set on a piece that makes
// the body invalid JSON, and matches the strict reader's reason.
class Raw {
  constructor(bytes, refusal = null) {
    this.bytes = Buffer.from(bytes);
    this.refusal = refusal;
  }
}
const raw = (bytes, refusal) => new Raw(bytes, refusal);
// A key left out of the arguments object.
const MISSING = Symbol('missing');

function jsonBytes(value) {
  if (value instanceof Raw) return value.bytes;
  const list = (open, items, close) => {
    const separated = items.flatMap((item, i) => (i ? [Buffer.from(','), item] : [item]));
    return Buffer.concat([Buffer.from(open), ...separated, Buffer.from(close)]);
  };
  if (Array.isArray(value)) return list('[', value.map(jsonBytes), ']');
  if (value !== null && typeof value === 'object') {
    const member = ([key, item]) => Buffer.concat([Buffer.from(`${JSON.stringify(key)}:`), jsonBytes(item)]);
    return list('{', Object.entries(value).map(member), '}');
  }
  return Buffer.from(JSON.stringify(value));
}

// The strict reader's reason when `value` holds a piece that is not JSON, else null.
function refusalIn(value) {
  if (value instanceof Raw) return value.refusal;
  if (value === null || typeof value !== 'object') return null;
  for (const member of Object.values(value)) {
    const refusal = refusalIn(member);
    if (refusal) return refusal;
  }
  return null;
}

// The strict reader refuses a lone surrogate escape (it would stand for no character) and bytes
// that are not UTF-8, as a body that is not JSON: 400 with these reasons.
const LONE_HIGH = /surrogate U\+D800\.\.U\+DBFF must be followed by U\+DC00\.\.U\+DFFF/;
const LONE_LOW = /surrogate U\+DC00\.\.U\+DFFF must follow U\+D800\.\.U\+DBFF/;
const NOT_UTF8 = /ill-formed UTF-8 byte/;
const NOT_JSON = /syntax error/;

// The reader takes 512 levels of arrays and objects and refuses deeper ones before building them.
const TOO_DEEP = /nesting deeper than 512 levels/;
const deepRefusal = (levels) => (levels > 512 ? TOO_DEEP : null);
const deepArrays = (levels) => raw('['.repeat(levels) + ']'.repeat(levels), deepRefusal(levels));
const deepObjects = (levels) =>
  raw('{"a":'.repeat(levels) + '1' + '}'.repeat(levels), deepRefusal(levels));
// The JSON string of `text` with `tail` (escapes, or bytes) written as it stands before its end.
const quotedWith = (text, tail, refusal = null) => {
  const open = JSON.stringify(text).slice(0, -1);
  return raw(Buffer.concat([Buffer.from(open), Buffer.from(tail), Buffer.from('"')]), refusal);
};
const quoted = (text, escape) => quotedWith(text, escape, escape === '\\ud800' ? LONE_HIGH : LONE_LOW);

// ---- the commands and their arguments -------------------------------------------------------

function readCommands() {
  const [, ...lines] = readFileSync(join(repo, 'tests/fixtures/commands.tsv'), 'utf8').trim().split('\n');
  return lines.map((line) => {
    const [name, , list] = line.split('\t');
    const args = list === '-' ? [] : list.split(',').map((arg) => {
      const [key, type] = arg.split(':');
      return { key, type: type.replace(/^optional /, '') };
    });
    return { name, args };
  });
}

const isList = (type) => type.endsWith(' list') || type.startsWith('list of ');
// Keys that name files or folders: they only ever get paths inside the scratch folder.
const PATH_KEYS = new Set(['path', 'filePath', 'configPath', 'targetPaths', 'filePaths']);
// Keys that name a process: they only ever get 0, 1, -1, the program's own id or the test's child.
const PROCESS_KEYS = new Set(['pid', 'processId']);
// Commands that end processes, change services or isolate something. Nothing the tests gives them
// names a real process, container, sandbox or playbook, so each must refuse every hostile value.
// (`isolate_process` is not among them: it only writes a record, for any sandbox or container id,
// and the isolation suite shows with a live child that it touches no process.)
const ACTS_ON_PROCESSES = new Set([
  'install_service', 'uninstall_service', 'start_service', 'stop_service',
  'start_container', 'stop_container', 'start_sandbox', 'stop_sandbox', 'execute_playbook',
]);

const PLAUSIBLE_BY_TYPE = {
  text: 'robustness probe',
  'text list': ['robustness probe'],
  'text map': { probe: 'value' },
  boolean: true,
  u32: 1,
  u64: 1,
  i32: 1,
  json: { probe: true },
  datetime: '2024-01-01T00:00:00Z',
};

// A value each key gets while another one is the hostile one.
function plausible(arg, world) {
  if (PATH_KEYS.has(arg.key)) return isList(arg.type) ? [world.scratch.file] : world.scratch.file;
  if (PROCESS_KEYS.has(arg.key)) return world.childPid;
  if (arg.key in world.known) return world.known[arg.key];
  return PLAUSIBLE_BY_TYPE[arg.type] ?? {};
}

const WRONG_TYPE = { text: 5, 'text map': ['x'], boolean: 'true', u32: '1', u64: '1', i32: '1', datetime: 5 };
const wrongType = (type) => (isList(type) ? { 0: 'x' } : WRONG_TYPE[type] ?? 'x');

// Every hostile value for one key as [label, value, refused]; `refused` says the call must answer
// 422. Texts given to a path key become names inside the scratch folder.
function hostileValues(arg, world) {
  const { scratch } = world;
  const isPath = PATH_KEYS.has(arg.key);
  const at = (text) => (isPath ? `${scratch.root}/${text}` : text);
  const numbers = PROCESS_KEYS.has(arg.key)
    ? [0, 1, -1, world.ownPid].map((id) => [`process ${id}`, id])
    : [['-1', -1], ['2^64', raw('18446744073709551616')], ['1e308', 1e308], ['0.5', 0.5]];
  const scalars = [
    ['null', null],
    ['wrong type', wrongType(arg.type)],
    ['empty text', ''],
    ['1 MiB of text', at('A'.repeat(MiB))],
    // A NUL ends a path for the system, so a path holding one names nothing and must be refused
    // rather than stand for the shorter path before it.
    ['text with NUL', isPath ? `${scratch.root}/sub\u0000/..` : 'a\u0000b', isPath],
    ['control characters', at('\u0001\u0007\b\t\n\r\u001b[2J\u007f')],
    ['lone high surrogate', quoted(at('x'), '\\ud800')],
    ['lone low surrogate', quoted(at('x'), '\\udc00')],
    ...numbers,
    ['"NaN"', at('NaN')],
    ['"Infinity"', at('Infinity')],
    ['"-Infinity"', at('-Infinity')],
    ['500 nested arrays', deepArrays(500)],
    ['500 nested objects', deepObjects(500)],
    ['1000 nested arrays', deepArrays(1000)],
    ['1000 nested objects', deepObjects(1000)],
    ['empty list', []],
    ['empty object', {}],
    ...(isPath ? scratchPaths(scratch) : []),
  ];
  const values = [['missing', MISSING], ...scalars];
  // A list's items meet their own reader.
  if (isList(arg.type)) values.push(...scalars.map(([label, value, refused]) => [`[${label}]`, [value], refused]));
  const sample = plausible(arg, world);
  if (sample && typeof sample === 'object' && !Array.isArray(sample)) values.push(...fieldValues(sample));
  return values;
}

// The awkward names of the scratch folder. The name that is not UTF-8 goes both as the bytes
// themselves (not JSON, so refused with 400) and as its lossy form with \ufffd escapes.
function scratchPaths(scratch) {
  return [
    ['dot-dot path into scratch', `${scratch.root}/sub/../invoice.pdf.exe`],
    ['relative dot-dot path into scratch', scratch.relative],
    ['symlink in scratch', scratch.link],
    ['folder in scratch', `${scratch.root}/sub`],
    ['file named like a threat', `${scratch.root}/invoice.pdf.exe`],
    ['name not UTF-8, lossy form', quotedWith(`${scratch.root}/`, lossyEscapes(scratch.badName))],
    ['name not UTF-8, raw bytes', quotedWith(`${scratch.root}/`, scratch.badName, NOT_UTF8)],
  ];
}

// Each byte that is not ASCII as the escape of the replacement character, as a lossy reading of
// the name would show it (each of the name's odd bytes is an ill-formed sequence of its own).
const lossyEscapes = (bytes) =>
  [...bytes].map((byte) => (byte < 0x80 ? String.fromCharCode(byte) : '\\ufffd')).join('');

// A record argument with each of its fields in turn given a hostile value (nested ones too).
function fieldValues(record, prefix = []) {
  const FIELD_HOSTILE = [
    ['missing', MISSING], ['null', null], ['-1', -1], ['2^64', raw('18446744073709551616')],
    ['empty text', ''], ['1 MiB of text', 'A'.repeat(MiB)], ['text with NUL', 'a\u0000b'],
    ['lone high surrogate', quoted('x', '\\ud800')], ['1000 nested arrays', deepArrays(1000)],
    ['empty object', {}], ['empty list', []],
  ];
  const values = [];
  for (const [field, member] of Object.entries(record)) {
    const path = [...prefix, field];
    for (const [label, value] of FIELD_HOSTILE)
      values.push([`.${path.join('.')}=${label}`, withField(record, field, value)]);
    if (member && typeof member === 'object' && !Array.isArray(member)) {
      for (const [label, inner] of fieldValues(member, path)) values.push([label, withField(record, field, inner)]);
    }
  }
  return values;
}

function withField(record, field, value) {
  const copy = { ...record };
  if (value === MISSING) delete copy[field];
  else copy[field] = value;
  return copy;
}

// One call: the command, a label for the report, the body's bytes, and what its answer must be.
function makeCase(command, label, args, refused = false) {
  const refusal = refusalIn(args);
  return { command, label: `${command} ${label}`, body: jsonBytes(args), refusal, refused };
}

function argumentsWith(command, world, key, value) {
  const args = {};
  for (const arg of command.args) {
    const given = arg.key === key ? value : plausible(arg, world);
    if (given !== MISSING) args[arg.key] = given;
  }
  return args;
}

// Whole bodies every command gets, whatever its arguments.
const BODIES = [
  ['no body', raw('')],
  ['array body', []],
  ['null body', null],
  ['number body', 5],
  ['text body', 'x'],
  ['1000 nested arrays as the body', deepArrays(1000)],
  ['unfinished object', raw('{', NOT_JSON)],
  ['trailing text', raw('{} x', NOT_JSON)],
  ['key not UTF-8', raw(Buffer.from([0x7b, 0x22, 0xff, 0x22, 0x3a, 0x31, 0x7d]), NOT_UTF8)],
  ['lone surrogate key', raw('{"\\udc00":1}', LONE_LOW)],
];

// A command that is not registered answers before it reads any argument, so its 1 MiB bodies
// would only time the JSON reader again (half a second each under the sanitizers). They join the
// table when the command is registered.
const isBig = (testCase) => testCase.body.length >= MiB;

function commandCases(command, world) {
  const cases = allCommandCases(command, world);
  return world.registered.has(command.name) ? cases : cases.filter((testCase) => !isBig(testCase));
}

function allCommandCases(command, shared) {
  const world = { ...shared, scratch: shared.scratches.get(command.name) };
  const cases = BODIES.map(([label, body]) => makeCase(command.name, label, body));
  cases.push(makeCase(command.name, 'plausible arguments', argumentsWith(command, world)));
  cases.push(makeCase(command.name, 'an unknown key', { ...argumentsWith(command, world), unexpected: 1 }));
  const [first] = command.args;
  if (first) {
    const text = jsonBytes(argumentsWith(command, world)).toString('utf8');
    const twice = `{${JSON.stringify(first.key)}:${JSON.stringify(plausible(first, world))},${text.slice(1)}`;
    cases.push(makeCase(command.name, `${first.key} twice`, raw(twice)));
  }
  const acts = ACTS_ON_PROCESSES.has(command.name);
  for (const arg of command.args) {
    for (const [label, value, refused] of hostileValues(arg, world)) {
      const args = argumentsWith(command, world, arg.key, value);
      cases.push(makeCase(command.name, `${arg.key}=${label}`, args, acts || refused));
    }
  }
  return cases;
}

// Names of commands that no table holds, and bodies nested far deeper than the table's.
function bridgeCases() {
  const named = [
    ['NUL in the name', 'get_settings%00'],
    ['dot-dot name', '..%2F..%2Fget_settings'],
    ['10,000-character name', 'x'.repeat(10_000)],
    ['name not UTF-8', '%FF%FE'],
    ['upper-case name', 'GET_SETTINGS'],
    ['empty name', ''],
    ['name with a query', 'get_settings?x=1'],
  ].map(([label, name]) => ({ ...makeCase(name, label, {}), label }));
  return [
    ...named,
    makeCase('get_settings', '100,000 nested arrays as the body', deepArrays(100_000)),
    makeCase('db_get_setting', '100,000 nested objects as the key', { key: deepObjects(100_000) }),
  ];
}

// The first case of every command (no body), side by side. It tells the commands the program has,
// by the answer every other name gets, and how long a call of each takes: the registered names,
// the milliseconds by name and the faults.
async function probeCommands(backEnd, commands) {
  const [label, body] = BODIES[0];
  const registered = new Set();
  const took = new Map();
  const heard = (testCase, { text }, ms) => {
    if (text !== JSON.stringify(`command ${testCase.command} not found`)) registered.add(testCase.command);
    took.set(testCase.command, ms);
  };
  const probes = commands.map(({ name }) => [makeCase(name, label, body)]);
  const { faults } = await runSideBySide(backEnd, probes, heard);
  return { registered, took, faults };
}

// ---- calling ----------------------------------------------------------------------------------

// "http://127.0.0.1:PORT" for a port the system just gave out and nobody listens on any more.
function closedLoopbackBase() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(`http://127.0.0.1:${port}`));
    });
  });
}

// One kept-alive connection per client; counts the connections it had to open.
class Client extends Agent {
  constructor() {
    super({ keepAlive: true, maxSockets: 1 });
    this.opened = 0;
  }
  createConnection(...args) {
    this.opened += 1;
    return super.createConnection(...args);
  }
}

// Rejects on a dropped connection, and after CALL_LIMIT_MS without an answer.
function post(backEnd, client, name, body) {
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: '127.0.0.1', port: backEnd.port, path: `/ipc/${name}`, method: 'POST', agent: client,
        headers: {
          'X-Halvorix-Token': backEnd.token, 'Content-Type': 'application/json', 'Content-Length': body.length,
        },
      },
      (res) => {
        const chunks = [];
        res.on('data', (chunk) => chunks.push(chunk));
        res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString('utf8') }));
        res.on('error', reject);
      },
    );
    req.setTimeout(CALL_LIMIT_MS, () => req.destroy(new Error(`no answer within ${CALL_LIMIT_MS / 1000} s`)));
    req.on('error', reject);
    req.end(body);
  });
}

// What is wrong with the answer to a case, or null when it is one the bridge may give.
function faultOf(testCase, { status, text }) {
  const shown = `${status} ${text.slice(0, 300)}`;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return `body is not JSON: ${shown}`;
  }
  if (testCase.refusal) {
    const refused = status === 400 && typeof value === 'string' && value.startsWith('invalid JSON body: ');
    return refused && testCase.refusal.test(value) ? null : `expected 400 matching ${testCase.refusal}: ${shown}`;
  }
  if (status === 422 && typeof value === 'string') return null;
  if (testCase.refused) return `expected a refusal (422): ${shown}`;
  if (testCase.ok && status !== 200) return `expected 200: ${shown}`;
  return status === 200 ? null : `expected 200 or 422 with a failure text: ${shown}`;
}

// Runs the cases one after another on one client; the faults, one line each. `heard` sees each
// answer and the milliseconds it took.
async function runCases(backEnd, client, cases, heard = () => {}) {
  const faults = [];
  for (const testCase of cases) {
    try {
      const start = performance.now();
      const answer = await post(backEnd, client, testCase.command, testCase.body);
      heard(testCase, answer, performance.now() - start);
      const fault = faultOf(testCase, answer);
      if (fault) faults.push(`${testCase.label}: ${fault}`);
    } catch (error) {
      faults.push(`${testCase.label}: ${error.message}`);
    }
  }
  return faults;
}

// Runs the groups of cases on SIDE_BY_SIDE kept-alive clients, each group in turn on the client
// that takes it, in the order given; the faults in that order, and the clients.
async function runSideBySide(backEnd, groups, heard) {
  const clients = Array.from({ length: Math.min(SIDE_BY_SIDE, groups.length) }, () => new Client());
  const faults = groups.map(() => []);
  let next = 0;
  const work = async (client) => {
    while (next < groups.length) {
      const at = next++;
      faults[at] = await runCases(backEnd, client, groups[at], heard);
    }
  };
  await Promise.all(clients.map(work));
  for (const client of clients) client.destroy();
  return { faults: faults.flat(), clients };
}

// The faults in full when few, else the first ones and how many there were.
function assertNoFaults(faults) {
  assert.deepEqual(faults.length > 40 ? [...faults.slice(0, 40), `... ${faults.length} in all`] : faults, []);
}

// Valid calls of cheap commands for the concurrent clients, each of which must succeed.
function validCalls(world) {
  const valid = (command, args) => ({ ...makeCase(command, 'valid', args), ok: true });
  return {
    reads: [
      valid('get_settings', {}), valid('get_security_score', {}), valid('get_module_status', {}),
      valid('get_benchmark_comparison', {}), valid('get_threat_alerts', {}), valid('get_recent_activity', { limit: 5 }),
      valid('db_get_recent_scans', { limit: 5 }), valid('db_get_recent_activity', {}), valid('db_get_threat_stats', {}),
      valid('get_monitoring_status', {}), valid('db_get_setting', { key: 'robustness.client' }),
      valid('get_scan_status', { scanId: 'last' }), valid('get_scan_results', { scanId: 'last' }),
    ],
    writes: [
      valid('db_set_setting', { key: 'robustness.client', value: 'written' }),
      valid('toggle_module', { moduleName: 'scanner', enabled: false }),
      valid('toggle_module', { moduleName: 'scanner', enabled: true }),
      valid('update_settings', { settings: world.known.settings }),
      valid('start_custom_scan', { targetPaths: [world.scratch.root] }),
      valid('start_scan', { scanType: 'quick' }),
      valid('stop_scan', { scanId: 'any' }),
      valid('quarantine_threats', { threatIds: ['robustness-no-such-threat'] }),
      valid('start_real_time_monitoring', {}),
      valid('stop_real_time_monitoring', {}),
      valid('get_system_info', {}),
    ],
  };
}

// Call i of client c: cheap reads, writes and hostile cases of the table in turn, spread so
// that the clients meet different commands at the same moment.
function mixedCalls(c, table, { reads, writes }) {
  return Array.from({ length: CALLS_PER_CLIENT }, (_, i) => {
    switch (i % 4) {
      case 0:
      case 1:
        return reads[(c * 5 + i) % reads.length];
      case 2:
        return writes[(c * 3 + i) % writes.length];
      default:
        return table[(c * 997 + i * 31) % table.length];
    }
  });
}

// ---- the scratch folders and what is outside the private root --------------------------------

function makeScratch(scratch, cwd) {
  mkdirSync(join(scratch, 'sub'), { recursive: true });
  writeFileSync(join(scratch, 'notes.txt'), 'just notes');
  writeFileSync(join(scratch, 'invoice.pdf.exe'), 'x');
  writeFileSync(join(scratch, 'sub', 'inner.txt'), 'inner');
  symlinkSync('sub', join(scratch, 'link'));
  const badName = Buffer.from([0x62, 0x61, 0x64, 0xff, 0xfe, 0x2e, 0x74, 0x78, 0x74]); // "bad\xff\xfe.txt"
  writeFileSync(Buffer.concat([Buffer.from(`${scratch}/`), badName]), 'not text');
  return {
    root: scratch,
    file: join(scratch, 'notes.txt'),
    link: join(scratch, 'link'),
    relative: relative(cwd, scratch),
    badName,
  };
}

// The system's temporary folders as the program could reach them without its environment.
const TEMP_FOLDERS = [...new Set([tmpdir(), '/tmp'])];

// `binary args` in a mount namespace of its own where each system temporary folder is an empty
// folder of this test's (`temps`: [own, system] pairs): what the program writes there shows,
// whatever the tests beside this one write to the real ones. A build folder that lies in a
// system temporary folder stays in sight at its own path: it is bound into the empty folder
// before that hides the system's (`kept`: [build, place] pairs). The program keeps the process id.
function withPrivateTemp(kept, temps, binary, args) {
  const mount = 'while [ "$1" != -- ]; do mount --rbind "$1" "$2" || exit 1; shift 2; done; shift; exec "$@"';
  return ['--mount', '--propagation', 'private', 'sh', '-c', mount, 'sh', ...kept.flat(), ...temps.flat(), '--', binary, ...args];
}

// Where the build folder `build` stands inside the private folders that hide the system's.
function keptBuild(build, temps) {
  return temps.flatMap(([own, system]) => {
    const inside = relative(system, build);
    return inside.startsWith('..') || isAbsolute(inside) ? [] : [[build, join(own, inside)]];
  });
}

// The language-model services named where nothing listens, so that a chat command given plausible
// arguments reaches no machine beyond this one.
async function offlineServices(root) {
  const port = await closedPort();
  const folder = join(root, 'provider');
  mkdirSync(folder);
  const file = { ollama_cloud: { enabled: true, base_url: `http://127.0.0.1:${port}`, timeout: 30 } };
  writeFileSync(join(folder, 'ollama_cloud_config.json'), JSON.stringify(file), { mode: 0o600 });
  return { HALVORIX_CONFIG_DIR: folder, HALVORIX_MISTRAL_API_BASE: `http://127.0.0.1:${port}/v1` };
}

// ---- the tests --------------------------------------------------------------------------------

describe('the bridge under hostile input', () => {
  // Beside the program's private root: its working folder, where a write to a relative path
  // shows, and the folders it sees as the system's temporary ones. In the build folder, which
  // stays in sight when those hide the system's.
  let work;
  let cwd;
  let temps;
  let kept;
  let root;
  let backEnd;
  let child;
  let world;
  let commands;
  let table;
  let probed;
  let summary;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(dirname(binary), 'robustness-'));
    [root, cwd] = [join(work, 'root'), join(work, 'cwd')];
    temps = TEMP_FOLDERS.map((system, i) => [join(work, `temp-${i}`), system]);
    kept = keptBuild(dirname(binary), temps);
    for (const folder of [root, cwd, ...temps.map(([own]) => own)]) mkdirSync(folder);
    for (const [, place] of kept) mkdirSync(place, { recursive: true });
    commands = readCommands();
    const scratches = new Map(commands.map(({ name }) => [name, makeScratch(join(root, 'scratch', name), cwd)]));
    const scratch = makeScratch(join(root, 'scratch', 'shared'), cwd);
    // The only process the commands that act on processes may ever be given.
    child = spawn('sleep', ['600'], { stdio: 'ignore' });
    const args = withPrivateTemp(kept, temps, binary, ['--serve']);
    backEnd = await startBackEnd('unshare', args, { root, cwd, env: await offlineServices(root) });
    const first = new Client();
    const settings = JSON.parse((await post(backEnd, first, 'get_settings', Buffer.from('{}'))).text);
    // The public-IP lookups go to a loopback port where nothing listens, never to the internet.
    const nowhere = await closedLoopbackBase();
    for (const n of [1, 2, 3]) {
      const body = Buffer.from(JSON.stringify({ key: `ip_lookup_service_${n}`, value: nowhere }));
      assert.equal((await post(backEnd, first, 'db_set_setting', body)).status, 200);
    }
    first.destroy();
    world = {
      scratch,
      scratches,
      childPid: child.pid,
      ownPid: backEnd.pid,
      known: {
        scanType: 'quick',
        scanId: 'last',
        moduleName: 'scanner',
        key: 'robustness.probe',
        threatIds: ['robustness-no-such-threat'],
        processName: 'halvorix-robustness-no-such-process',
        limit: 5,
        settings,
      },
    };
    probed = await probeCommands(backEnd, commands);
    world.registered = probed.registered;
    table = commands.flatMap((command) => commandCases(command, world));
    const everyCase = commands.flatMap((command) => allCommandCases(command, world));
    summary = `${world.registered.size} of ${commands.length} commands registered; ` +
      `${everyCase.length - table.length} bodies of 1 MiB left out for commands not registered`;
  });

  after(async () => {
    child?.kill();
    if (backEnd?.alive()) await backEnd.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  const phase = { timeout: PHASE_LIMIT_MS };

  test('every command answers each hostile argument with 200, 422, or 400 for a body that is not JSON', phase, async (t) => {
    // The first case of each command ran as its probe. The groups whose calls the probe found slow
    // start first, so that no long one is left to run alone at the end.
    const groups = [...commands.map((command) => commandCases(command, world).slice(1)), bridgeCases()];
    const cost = (group) => (probed.took.get(group[0]?.command) ?? 0) * group.length;
    groups.sort((a, b) => cost(b) - cost(a));
    const { faults, clients } = await runSideBySide(backEnd, groups);
    const calls = commands.length + groups.flat().length;
    t.diagnostic(`${summary}; ${calls} calls on ${clients.map((client) => client.opened).join('+')} connections`);
    assertNoFaults([...probed.faults, ...faults]);
    assert.deepEqual(clients.map((client) => client.opened), clients.map(() => 1), 'every call kept its connection');
    assert.ok(backEnd.alive(), 'the program is still running');
  });

  test(`${CLIENTS} kept-alive clients at once, ${CALLS_PER_CLIENT} mixed calls each`, phase, async (t) => {
    const valid = validCalls(world);
    const clients = Array.from({ length: CLIENTS }, () => new Client());
    const runs = clients.map((client, c) => runCases(backEnd, client, mixedCalls(c, table, valid)));
    const faults = (await Promise.all(runs)).flat();
    for (const client of clients) client.destroy();
    t.diagnostic(`${CLIENTS * CALLS_PER_CLIENT} calls on ${clients.map((client) => client.opened).join('+')} connections`);
    assertNoFaults(faults);
    assert.deepEqual(clients.map((client) => client.opened), clients.map(() => 1), 'every client kept its one connection');
    assert.ok(backEnd.alive(), 'the program is still running');
  });

  test('the program ends with 0 on SIGTERM and its sanitizers reported nothing', async () => {
    assert.ok(backEnd.alive(), 'the program is still running');
    assert.deepEqual(await backEnd.stop(), { code: 0, signal: null });
    const sanitizer = /ERROR: AddressSanitizer|runtime error:|LeakSanitizer/;
    const reports = backEnd.stderr().split('\n').filter((line) => sanitizer.test(line));
    assert.deepEqual(reports, [], backEnd.stderr().slice(0, 4000));
  });

  test('its database passes the integrity check', () => {
    const database = join(backEnd.env.APPDATA, 'Halvorix', 'halvorix.db');
    const answer = execFileSync('sqlite3', ['-readonly', database, 'PRAGMA integrity_check;'], { encoding: 'utf8' });
    assert.equal(answer.trim(), 'ok');
  });

  test('nothing was written outside its private root', () => {
    const made = ['root', 'cwd', ...temps.map(([own]) => relative(work, own))];
    assert.deepEqual(readdirSync(work).sort(), made.sort(), 'new entries beside the private root');
    assert.deepEqual(readdirSync(cwd), [], 'new entries in the working folder');
    for (const [own, system] of temps) {
      const places = kept.filter(([, place]) => place.startsWith(own)).map(([, place]) => relative(own, place).split('/')[0]);
      assert.deepEqual(readdirSync(own), places, `new entries in ${system}`);
    }
  });
});
