// The scanner page and its floating widget in headless Chromium against the real back end.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { booted, callFromPage, changesDrawn, cspViolations, ensureArtifacts, launchBrowser, onPageDialog, openPage, startBackEnd } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

// startBackEnd passes on the environment as it is at the call; the quarantine folder follows LOCALAPPDATA.
async function startWithLocalAppData(localAppData) {
  const saved = process.env.LOCALAPPDATA;
  process.env.LOCALAPPDATA = localAppData;
  try {
    return await startBackEnd(binary, ['--serve']);
  } finally {
    if (saved === undefined) delete process.env.LOCALAPPDATA;
    else process.env.LOCALAPPDATA = saved;
  }
}

// One file per heuristic that can fire on Linux paths, and one clean file.
const FIXTURE = [
  { file: 'invoice.pdf.exe', content: 'x', threat: 'Suspicious.DoubleExt.invoice.pdf.exe', severity: 'high' },
  { file: 'mimikatz.exe', content: 'x', threat: 'HackTool.mimikatz.exe', severity: 'high' },
  { file: 'report.txt', content: 'MZ\x90\x00 not a report', threat: 'Disguised.PE.report.txt', severity: 'high' },
  { file: 'notes.txt', content: 'just notes' },
];

const texts = (locator) => locator.evaluateAll((els) => els.map((el) => el.textContent.replace(/\s+/g, ' ').trim()));

describe('the scanner page', () => {
  let work;
  let backEnd;
  let chromium;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-scanner-e2e-'));
    backEnd = await startWithLocalAppData(join(work, 'local'));
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    await backEnd?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  async function scannerPage() {
    const opened = await openPage(chromium.browser);
    await opened.page.goto(`${backEnd.origin}/scanner#token=${backEnd.token}`);
    await booted(opened.page);
    await opened.page.getByTestId('scanner-page').waitFor();
    return opened;
  }

  // The bridge's folder picker is a question in the page; answer it with the given folder. The
  // page's other questions are the test's to answer; a browser dialog of its own is only recorded.
  function answerPrompts(page, folder) {
    const asked = [];
    onPageDialog(page, async (dialog) => {
      if (dialog.type() !== 'prompt') return;
      asked.push([dialog.type(), dialog.message()]);
      await dialog.accept(folder);
    });
    page.on('dialog', (dialog) => {
      asked.push(['browser', dialog.type()]);
      void dialog.dismiss();
    });
    return asked;
  }

  test('runs a custom scan of a folder to its threats and quarantines them all', async () => {
    const folder = join(work, 'fixture');
    mkdirSync(folder);
    for (const { file, content } of FIXTURE) writeFileSync(join(folder, file), content, 'latin1');

    const { page, context, consoleLines } = await scannerPage();
    assert.equal(await page.title(), 'Malware Scanner - Halvorix Suite');
    const asked = answerPrompts(page, folder);

    await page.getByTestId('scan-kind-custom').click();
    assert.equal(await page.getByTestId('start-scan').isDisabled(), true);
    await page.getByTestId('add-folder').click();
    await page.getByTestId('custom-path').waitFor();
    assert.deepEqual(asked, [['prompt', 'Select folders to scan\nPaths, one per line']]);
    assert.deepEqual(await texts(page.getByTestId('custom-path')), [folder]);
    assert.equal(await page.getByTestId('start-scan').innerText(), 'Start Custom Scan');
    await page.screenshot({ path: join(ensureArtifacts(), 'scanner-custom-selection.png') });

    await page.getByTestId('start-scan').click();
    const card = page.getByTestId('detected-threats');
    await card.waitFor({ timeout: 30000 });
    await page.getByTestId('scan-widget').waitFor({ state: 'detached' });

    const expected = FIXTURE.filter((f) => f.threat);
    assert.match(await card.innerText(), /3 threats found during the last scan/);
    assert.deepEqual((await texts(card.getByTestId('threat-name'))).sort(), expected.map((f) => f.threat).sort());
    assert.deepEqual(await texts(card.getByTestId('threat-status')), ['detected', 'detected', 'detected']);
    assert.deepEqual(await texts(card.getByTestId('threat-severity')), ['high', 'high', 'high']);
    await page.screenshot({ path: join(ensureArtifacts(), 'scanner-threats.png'), fullPage: true });

    // "Quarantine All" asks in the page first; Cancel leaves every file where it is.
    const quarantine = join(work, 'local', 'HalvorixSuite', 'quarantine');
    await card.getByTestId('quarantine-all').click();
    const dialog = page.getByTestId('dialog');
    await dialog.waitFor();
    assert.equal(await page.getByTestId('dialog-title').innerText(), 'Move 3 files to quarantine?');
    await page.screenshot({ path: join(ensureArtifacts(), 'scanner-quarantine-confirm.png') });
    await page.getByTestId('dialog-cancel').click();
    await dialog.waitFor({ state: 'detached' });
    for (const { file } of FIXTURE) assert.equal(existsSync(join(folder, file)), true, `${file} is still in the scanned folder`);
    assert.equal(existsSync(quarantine) && readdirSync(quarantine).length > 0, false);
    assert.deepEqual(await texts(card.getByTestId('threat-status')), ['detected', 'detected', 'detected']);
    const scan = await callFromPage(page, 'get_scan_results', { scanId: 'last' });
    assert.deepEqual(scan.value.threats.map((t) => t.status), ['detected', 'detected', 'detected']);

    await card.getByTestId('quarantine-all').click();
    await page.getByTestId('dialog-accept').click();
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[data-testid="threat-status"]')].every((b) => b.textContent.trim() === 'quarantined'),
    );
    for (const { file, threat, content } of FIXTURE) {
      assert.equal(existsSync(join(folder, file)), !threat, `${file} left the scanned folder: ${Boolean(threat)}`);
      if (threat) assert.equal(readFileSync(join(quarantine, `${file}.quarantined`), 'latin1'), content);
    }
    assert.deepEqual(
      await card.getByTestId('threat-status').evaluateAll((els) => els.map((el) => el.dataset.tone)),
      ['green', 'green', 'green'],
    );
    assert.equal(await page.getByTestId('side-card-threats-blocked-value').innerText(), '3');
    // Nothing is left to quarantine, so the button is gone; and no browser dialog and no question but the folder one was shown.
    assert.equal(await card.getByTestId('quarantine-all').count(), 0);
    assert.equal(asked.length, 1);
    await page.screenshot({ path: join(ensureArtifacts(), 'scanner-quarantined.png'), fullPage: true });

    // A new page start shows the last scan of this run again.
    await page.reload();
    await booted(page);
    await page.getByTestId('detected-threats').waitFor();
    assert.deepEqual(await texts(page.getByTestId('threat-status')), ['quarantined', 'quarantined', 'quarantined']);
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  // Writes the files (with their folders) into a new folder under `base` and runs a custom scan of it to its results.
  async function scanFolder(page, name, files, base = work) {
    const folder = join(base, name);
    mkdirSync(folder);
    for (const { file, content } of files) {
      mkdirSync(dirname(join(folder, file)), { recursive: true });
      writeFileSync(join(folder, file), content, 'latin1');
    }
    answerPrompts(page, folder);
    await page.getByTestId('scan-kind-custom').click();
    await page.getByTestId('add-folder').click();
    await page.getByTestId('custom-path').waitFor();
    await page.getByTestId('start-scan').click();
    await page.getByTestId('scan-widget').waitFor({ state: 'detached', timeout: 30000 });
    return folder;
  }

  test('a scan with one threat says "1 threat found"', async () => {
    const { page, context } = await scannerPage();
    const folder = await scanFolder(page, 'one-threat', FIXTURE.filter((f) => f.file === 'mimikatz.exe' || !f.threat));
    const card = page.getByTestId('detected-threats');
    await card.waitFor({ timeout: 30000 });
    assert.match(await card.innerText(), /\b1 threat found during the last scan/);
    assert.doesNotMatch(await card.innerText(), /threats found/);
    assert.equal(await page.getByTestId('side-card-last-scan-note').innerText(), 'Custom Scan - 1 threat found');

    await card.getByTestId('quarantine-all').click();
    assert.equal(await page.getByTestId('dialog-title').innerText(), 'Move 1 file to quarantine?');
    await page.keyboard.press('Escape');
    await page.getByTestId('dialog').waitFor({ state: 'detached' });
    assert.equal(existsSync(join(folder, 'mimikatz.exe')), true);
    assert.deepEqual(await texts(card.getByTestId('threat-status')), ['detected']);
    await context.close();
  });

  // A memory file system holds ordinary files (and /dev/shm is a classic place to drop malware).
  test('a custom scan of a tree under /dev/shm finds the files in its subfolders', { skip: !existsSync('/dev/shm') && 'no /dev/shm' }, async () => {
    const shm = mkdtempSync(join('/dev/shm', 'halvorix-scanner-e2e-'));
    try {
      const { page, context } = await scannerPage();
      const nested = FIXTURE.map((f, i) => ({ ...f, file: join(...['a', 'b', 'c'].slice(0, i), f.file) }));
      await scanFolder(page, 'tree', nested, shm);
      const card = page.getByTestId('detected-threats');
      await card.waitFor({ timeout: 30000 });
      assert.match(await card.innerText(), /3 threats found during the last scan/);
      const expected = FIXTURE.filter((f) => f.threat).map((f) => f.threat);
      assert.deepEqual((await texts(card.getByTestId('threat-name'))).sort(), expected.sort());
      const scan = await callFromPage(page, 'get_scan_results', { scanId: 'last' });
      assert.equal(scan.value.status, 'completed');
      assert.equal(scan.value.total_files, FIXTURE.length);
      assert.equal(scan.value.scanned_files, FIXTURE.length);
      await context.close();
    } finally {
      rmSync(shm, { recursive: true, force: true });
    }
  });

  test('Memory Forensics and Comprehensive Scan show what the back end answered', async () => {
    const { page, context, consoleLines } = await scannerPage();
    await page.getByTestId('mode-advanced').click();
    const kinds = [
      ['memory', 'Memory Forensics'],
      ['comprehensive', 'Comprehensive Scan'],
    ];
    for (const [kind, name] of kinds) {
      await page.getByTestId(`scan-kind-${kind}`).click();
      assert.equal(await page.getByTestId('start-scan').innerText(), `Start ${name}`);
      if (kind === 'memory') {
        // The cards' colour transitions end before the picture.
        await changesDrawn(page);
        await page.screenshot({ path: join(ensureArtifacts(), 'scanner-advanced-selection.png') });
      }
      const answered = page.waitForResponse((r) => r.url().endsWith('/ipc/perform_advanced_scan'), { timeout: 120000 });
      await page.getByTestId('start-scan').click();
      const response = await answered;
      assert.deepEqual(response.request().postDataJSON(), { scanType: kind, targetPaths: null });
      assert.equal(response.status(), 200);
      const result = await response.json();
      await page.getByTestId('advanced-results').waitFor();
      await page.getByTestId('scan-widget').waitFor({ state: 'detached' });

      assert.equal(await page.getByTestId('advanced-score').innerText(), `${result.comprehensive_score}/100`);
      assert.equal(await page.getByTestId('advanced-risk').innerText(), result.overall_risk_assessment);
      assert.equal(result.yara_results, null);
      assert.ok(result.memory_results.length > 0, 'this machine has processes to examine');
      const memory = page.getByTestId('memory-process');
      assert.equal(await memory.count(), result.memory_results.length);
      const first = result.memory_results[0];
      const shownMemory = await memory.first().innerText();
      for (const part of [first.process_name, `PID: ${first.process_id}`, `Scan duration: ${first.scan_duration_ms}ms`])
        assert.ok(shownMemory.includes(part), shownMemory);
      const lines = await texts(page.getByTestId('advanced-line'));
      const scanned = result.memory_results.length;
      assert.equal(lines[0], `Memory Scans ${scanned} ${scanned === 1 ? 'process' : 'processes'}`);
      if (kind === 'memory') {
        assert.equal(result.behavioral_results, null);
        assert.equal(result.basic_results, null);
        assert.equal(await page.getByTestId('behavior-process').count(), 0);
        assert.equal(lines.length, 1);
      } else {
        assert.ok(result.basic_results !== null);
        const behavior = page.getByTestId('behavior-process');
        assert.equal(await behavior.count(), result.behavioral_results.length);
        const rated = result.behavioral_results[0];
        const shown = await behavior.first().innerText();
        assert.ok(shown.includes(rated.process_name) && shown.includes(rated.risk_level), shown);
        assert.ok(shown.includes(`${Math.round(rated.behavior_score)}/100`), shown);
        assert.equal(lines[1], `Behavioral Analysis ${result.behavioral_results.length} processes`);
        await page.screenshot({ path: join(ensureArtifacts(), 'scanner-comprehensive.png'), fullPage: true });
      }
    }
    assert.deepEqual(consoleLines.filter((line) => line.includes('Advanced scan failed')), []);
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('YARA Rule Scan, given no files, says "Nothing scanned" and shows no score', async () => {
    const { page, context, consoleLines } = await scannerPage();
    await page.getByTestId('mode-advanced').click();
    await page.getByTestId('scan-kind-yara').click();
    assert.equal(await page.getByTestId('start-scan').innerText(), 'Start YARA Rule Scan');
    const answered = page.waitForResponse((r) => r.url().endsWith('/ipc/perform_advanced_scan'), { timeout: 120000 });
    await page.getByTestId('start-scan').click();
    const response = await answered;
    assert.deepEqual(response.request().postDataJSON(), { scanType: 'yara', targetPaths: null });
    const result = await response.json();
    assert.equal(result.comprehensive_score, null);
    await page.getByTestId('advanced-results').waitFor();
    assert.equal(await page.getByTestId('advanced-nothing-scanned').innerText(), 'Nothing scanned');
    assert.equal(await page.getByTestId('advanced-score').count(), 0);
    assert.equal(await page.getByTestId('advanced-risk').count(), 0);
    assert.doesNotMatch(await page.getByTestId('advanced-results').innerText(), /\/100|RISK/);
    assert.deepEqual(consoleLines.filter((line) => line.includes('Advanced scan failed')), []);
    await context.close();
  });

  test('a long scan shows its progress on the page and in the widget on other pages, and stops from the widget into the side cards', async () => {
    const { page, context } = await scannerPage();
    answerPrompts(page, '/usr');
    await page.getByTestId('scan-kind-custom').click();
    await page.getByTestId('add-folder').click();
    await page.getByTestId('start-scan').click();

    const widget = page.getByTestId('scan-widget');
    await page.getByTestId('scan-progress').waitFor();
    await widget.waitFor();
    assert.equal(await page.getByTestId('progress-heading').innerText(), 'Custom Scan in progress...');
    assert.equal(await page.getByTestId('scan-widget-label').innerText(), 'Custom Scan');
    assert.match(await page.getByTestId('progress-percent').innerText(), /^\d+%$/);
    // Past the counting pass, the polls bring files, a percentage and an estimate.
    await page.waitForFunction(() => document.querySelector('[data-testid="tile-files"]').textContent.trim() !== '0', null, {
      timeout: 120000,
    });
    await page.screenshot({ path: join(ensureArtifacts(), 'scanner-progress.png') });

    // Leaving the page keeps the scan and its widget.
    await page.getByTestId('sidebar-link-dashboard').click();
    await page.getByTestId('scanner-page').waitFor({ state: 'detached' });
    await widget.waitFor();
    await page.screenshot({ path: join(ensureArtifacts(), 'scan-widget-expanded.png') });
    await page.getByTitle('Minimize').click();
    await page.getByTestId('scan-widget-expand').waitFor();
    await page.screenshot({ path: join(ensureArtifacts(), 'scan-widget-minimized.png') });
    await page.getByTestId('scan-widget-expand').click();

    // Back on the page, the stop shows at once in the side cards: the stopped scan, with no time left.
    await widget.getByRole('button', { name: 'View details' }).click();
    await page.getByTestId('scanner-page').waitFor();
    await page.getByTitle('Stop scan').click();
    await widget.waitFor({ state: 'detached' });
    const status = await callFromPage(page, 'get_scan_status', { scanId: 'last' });
    assert.equal(status.value.status, 'stopped');
    assert.equal(status.value.estimated_time_remaining, null);
    const stopped = (await callFromPage(page, 'get_scan_results', { scanId: 'last' })).value;
    const note = await page.evaluate((found) => {
      const threats = found === 0 ? 'No threats' : `${found.toLocaleString()} threat${found === 1 ? '' : 's'}`;
      return `Custom Scan (stopped) - ${threats} found`;
    }, stopped.threats.length);
    await page.waitForFunction(
      (text) => document.querySelector('[data-testid="side-card-last-scan-note"]')?.textContent.trim() === text,
      note,
    );
    assert.equal(
      await page.getByTestId('side-card-total-scanned-value').innerText(),
      await page.evaluate((n) => n.toLocaleString(), stopped.scanned_files),
    );
    await context.close();
  });
});
