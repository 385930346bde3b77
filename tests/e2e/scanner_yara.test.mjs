// The YARA file scan of the real program against Debian's yara on the same files and rules
// text: the same rules, string matches, offsets, lengths and order, before and after user rules.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { booted, callCommand, callFromPage, launchBrowser, openPage, startBackEnd } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const BUILTIN_RULES = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'yara', 'builtin_rules.yar');

const wide = (text) => Buffer.from(text, 'utf16le');

// One file per built-in rule, and the cases around them. Offsets differ from file to file so that
// a wrong offset cannot pass by chance.
const FILES = {
  'pe.exe': Buffer.concat([Buffer.from('MZ\x90\x00', 'latin1'), Buffer.alloc(60), Buffer.from('This program cannot be run in DOS mode')]),
  'late-mz.bin': Buffer.from('..MZ not at the start'),
  'shellcode.bin': Buffer.concat([Buffer.from('pad'), Buffer.from([0x64, 0xa1, 0x30, 0, 0, 0]), Buffer.from(' WS2_32 and URLDownloadToFileA')]),
  'invoke.ps1': Buffer.from('PowerShell.exe -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand; IEX (New-Object System.Net.WebClient).DownloadString(x)'),
  'creds.txt': Buffer.concat([Buffer.from('dump '), wide('SAM'), Buffer.from(' then lsass.exe, SAM in plain text, and Mimikatz sekurlsa::logonpasswords')]),
  'shell.txt': Buffer.from('ncat --connect 10.0.0.1; /bin/sh; nc.exe with a socket'),
  'ransom.txt': Buffer.from('Your files have been encrypted. Send bitcoin to http://x.onion to decrypt: HOW_TO_RECOVER, DECRYPT_INSTRUCTIONS'),
  'packed.bin': Buffer.from('UPX0....UPX1....UPX!....Themida'),
  'script.txt': Buffer.from('Set s = CreateObject("WScript.Shell"): eval(x); reg add HKCU; schtasks /create /tn x'),
  'user.txt': Buffer.from('say "hi" from C:\\Windows\\Temp and c:\\windows\\temp\nline one\nline two; THIS PROGRAM or this program'),
  'empty': Buffer.alloc(0),
};

// What the program adds with add_yara_rule, and the same rules as YARA text written by hand.
const USER_RULES = [
  {
    id: 'Quoted_And_Escaped', name: 'quotes, backslashes and a line break', namespace: 'user',
    condition: 'any of them',
    strings: [
      { identifier: '$quote', pattern: 'say "hi"', modifiers: [] },
      { identifier: '$path', pattern: 'C:\\Windows\\Temp', modifiers: ['NOCASE'] },
      { identifier: '$lines', pattern: 'line one\nline two', modifiers: ['wide'] },
    ],
    metadata: { severity: 'critical' }, enabled: true,
  },
  {
    id: 'PE_Executable', name: 'shares the built-in name', namespace: 'user', condition: '$text',
    strings: [{ identifier: '$text', pattern: 'this program', modifiers: ['nocase'] }],
    metadata: {}, enabled: true,
  },
  {
    id: 'Never_Used', name: 'disabled', namespace: 'user', condition: '$t',
    strings: [{ identifier: '$t', pattern: 'say', modifiers: [] }], metadata: {}, enabled: false,
  },
];
const USER_RULES_TEXT = `
rule Quoted_And_Escaped {
  strings:
    $quote = "say \\"hi\\""
    $path = "C:\\\\Windows\\\\Temp"
    $lines = "line one\\nline two"
  condition:
    any of them
}
rule PE_Executable {
  strings:
    $text = "this program" nocase
  condition:
    $text
}
`;

function severityOf(meta) {
  const found = /(?:^|,)severity="([^"]*)"/.exec(meta);
  if (!found) return 'medium';
  return { info: 'low', low: 'low', high: 'high', critical: 'critical' }[found[1]] ?? 'medium';
}

// yara -s -L -m on one file, as the program's records: rule, severity and string matches.
function cliHits(rulesFile, file) {
  const out = execFileSync('yara', ['-s', '-L', '-m', rulesFile, file], { encoding: 'latin1' });
  const hits = [];
  for (const line of out.split('\n').filter(Boolean)) {
    const match = /^0x([0-9a-f]+):(\d+):(\$\w*): /.exec(line);
    if (match) {
      const offset = parseInt(match[1], 16);
      hits.at(-1).matches.push({
        file_path: file, offset, string_identifier: match[3],
        string_data: `${match[2]} bytes at offset 0x${offset.toString(16).toUpperCase()}`,
      });
      continue;
    }
    const rule = /^(\w+) \[(.*)\] (.*)$/.exec(line);
    assert.ok(rule, `an unexpected line from yara: ${line}`);
    assert.equal(rule[3], file);
    hits.push({ rule_id: rule[1], rule_name: rule[1], matches: [], severity: severityOf(rule[2]) });
  }
  return hits;
}

function isRegularFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

// The records the program must answer, from the tool's output: files in order, the built-in set
// before the user's, one record per rule id keeping the severity of its first appearance.
function expectedRecords(paths, ruleFiles) {
  const records = [];
  for (const path of paths.filter(isRegularFile)) {
    for (const rules of ruleFiles) {
      for (const hit of cliHits(rules, path)) {
        const listed = records.find((r) => r.rule_id === hit.rule_id);
        if (listed) listed.matches.push(...hit.matches);
        else records.push(hit);
      }
    }
  }
  return records;
}

describe('the YARA file scan against Debian\'s yara', () => {
  let work;
  let backEnd;
  let paths;

  async function call(cmd, args = {}) {
    const response = await fetch(`${backEnd.origin}/ipc/${cmd}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Halvorix-Token': backEnd.token },
      body: JSON.stringify(args),
    });
    const value = await response.json();
    assert.equal(response.status, 200, `${cmd}: ${JSON.stringify(value)}`);
    return value;
  }

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    execFileSync('yara', ['--version']);
    work = mkdtempSync(join(tmpdir(), 'halvorix-yara-e2e-'));
    const tree = join(work, 'tree');
    mkdirSync(join(tree, 'folder'), { recursive: true });
    for (const [name, bytes] of Object.entries(FILES)) writeFileSync(join(tree, name), bytes);
    symlinkSync(join(tree, 'pe.exe'), join(tree, 'link-to-pe'));
    writeFileSync(join(work, 'user_rules.yar'), USER_RULES_TEXT);
    paths = [
      ...Object.keys(FILES).map((name) => join(tree, name)),
      join(tree, 'link-to-pe'), join(tree, 'folder'), join(tree, 'missing'), join(tree, 'pe.exe'),
    ];
    backEnd = await startBackEnd(binary, ['--serve']);
  });
  after(async () => {
    await backEnd?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test('the built-in rules find what yara finds, in the same order', async () => {
    assert.equal(await call('initialize_yara_rules'), null);
    const expected = expectedRecords(paths, [BUILTIN_RULES]);
    // Every built-in rule has its file, and the cases around them are covered.
    assert.equal(new Set(expected.map((r) => r.rule_id)).size, 8);
    assert.ok(expected.some((r) => r.matches.some((m) => m.string_identifier === '$sam_dump')));
    assert.ok(expected.some((r) => r.matches.some((m) => m.string_identifier === '$api_call1')));
    assert.ok(!expected.some((r) => r.matches.some((m) => basename(m.file_path) === 'late-mz.bin')));
    assert.deepEqual(await call('scan_with_yara', { filePaths: paths }), expected);
  });

  test('user rules are scanned as yara scans their text, after the built-in ones', async () => {
    for (const rule of USER_RULES) assert.equal(await call('add_yara_rule', { rule }), null);
    const listed = await call('get_yara_rules');
    assert.deepEqual(listed.map((r) => r.id), ['BUILTIN_RULES', ...USER_RULES.map((r) => r.id)]);

    const expected = expectedRecords(paths, [BUILTIN_RULES, join(work, 'user_rules.yar')]);
    const answered = await call('scan_with_yara', { filePaths: paths });
    assert.deepEqual(answered, expected);
    const user = answered.find((r) => r.rule_id === 'Quoted_And_Escaped');
    // The metadata's severity plays no part, NOCASE is no modifier, and wide adds nothing.
    assert.equal(user.severity, 'medium');
    assert.deepEqual(user.matches.map((m) => m.string_identifier), ['$quote', '$path', '$lines']);
    // The shared record keeps the built-in rule's severity and gains the user's matches.
    const pe = answered.find((r) => r.rule_id === 'PE_Executable');
    assert.equal(pe.severity, 'low');
    assert.ok(pe.matches.some((m) => m.string_identifier === '$text' && basename(m.file_path) === 'user.txt'));
  });

  test('a scan that runs out of time fails on its file, and the program answers meanwhile', async () => {
    const loops = 'for all i in (0..filesize) : (for all j in (0..filesize) : (uint8(j) != 1))';
    const rule = (id, condition) => ({
      id, name: id, namespace: 'user', condition,
      strings: [{ identifier: '$a', pattern: 'needle', modifiers: [] }], metadata: {}, enabled: true,
    });
    // Slow on the rule's trial of zero bytes: refused. Slow only once "needle" is found: taken.
    assert.deepEqual(await callCommand(backEnd, 'add_yara_rule', { rule: rule('Crawl', `$a or ${loops}`) }),
      { ok: false, value: 'YARA compilation error: rule is too slow to scan' });
    assert.equal(await call('add_yara_rule', { rule: rule('Slow_Once_Found', `$a and ${loops}`) }), null);

    const slow = join(work, 'slow.bin');
    writeFileSync(slow, Buffer.concat([Buffer.from('needle'), Buffer.alloc(1 << 20)]));
    let scanned = false;
    const scan = callCommand(backEnd, 'scan_with_yara', { filePaths: [slow] }).finally(() => { scanned = true; });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const within = (ms, promise) => {
      let timer;
      const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms`)), ms); });
      return Promise.race([promise, late]).finally(() => clearTimeout(timer));
    };
    const listed = await within(5000, call('get_yara_rules'));
    assert.ok(listed.some((r) => r.id === 'Slow_Once_Found'));
    assert.deepEqual(await within(5000, call('scan_with_yara', { filePaths: [join(work, 'tree', 'pe.exe')] })),
      expectedRecords([join(work, 'tree', 'pe.exe')], [BUILTIN_RULES, join(work, 'user_rules.yar')]));
    assert.equal(scanned, false, 'the slow scan is still held by its time-out');
    assert.deepEqual(await scan, { ok: false, value: `YARA scan error on ${slow}: scan timed out` });
  });

  test('a rule added from the page is refused when its text is more than that one rule', async () => {
    const chromium = await launchBrowser();
    try {
      const { page } = await openPage(chromium.browser);
      await page.goto(`${backEnd.origin}/scanner#token=${backEnd.token}`);
      await booted(page);
      const listed = (await call('get_yara_rules')).map((r) => r.id);
      const innocent = {
        id: 'Innocent', name: 'innocent', namespace: 'user',
        condition: '$a }\nglobal private rule Gate { condition: false',
        strings: [{ identifier: '$a', pattern: 'innocent', modifiers: [] }], metadata: {}, enabled: true,
      };
      assert.deepEqual(await callFromPage(page, 'add_yara_rule', { rule: innocent }), {
        ok: false, value: 'YARA compilation error: the text of rule Innocent defines 2 rules (Innocent, Gate), not one',
      });
      assert.deepEqual((await call('get_yara_rules')).map((r) => r.id), listed);
      // The user's other rules still match.
      const paths = [join(work, 'tree', 'user.txt')];
      const expected = expectedRecords(paths, [BUILTIN_RULES, join(work, 'user_rules.yar')]);
      assert.ok(expected.some((r) => r.rule_id === 'Quoted_And_Escaped'));
      assert.deepEqual(await callFromPage(page, 'scan_with_yara', { filePaths: paths }), { ok: true, value: expected });
    } finally {
      await chromium.close();
    }
  });
});
