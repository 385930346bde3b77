// The hardening wizard and the security-hardening page in headless Chromium against the real
// program: module switches, the wizard's navigation, log verification, the rate-limit test, a
// region button that says why it cannot act, a reported violation in the events tab, and the two
// exports: cancelled at the save question they write nothing; answered, the bridge writes the
// chosen file, a bare name in the download folder, and a file already there only once the page's
// question is agreed to.

import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { booted, commandValue, cspViolations, launchBrowser, onPageDialog, openPage, startBackEnd, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

// Alerts are recorded and closed; the bridge's save question is cancelled unless the test sets
// `savePath` to the answer, and the question to replace a file unless it sets `replace`.
function browserQuestions(page) {
  const asked = [];
  const questions = {
    asked,
    savePath: null,
    replace: false,
    alerts: () => asked.filter((q) => q.type === 'alert').map((q) => q.message),
  };
  const answer = async (dialog) => {
    asked.push({ type: dialog.type(), message: dialog.message(), proposed: dialog.defaultValue() });
    if (dialog.type() === 'alert') return dialog.accept();
    if (dialog.type() === 'prompt' && questions.savePath) return dialog.accept(questions.savePath);
    if (dialog.type() === 'confirm' && questions.replace) return dialog.accept();
    return dialog.dismiss();
  };
  page.on('dialog', answer);
  onPageDialog(page, answer);
  return questions;
}

describe('the hardening pages', () => {
  let backEnd;
  let chromium;
  let exports;
  let downloads;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    exports = mkdtempSync(join(tmpdir(), 'halvorix-hardening-exports-'));
    downloads = mkdtempSync(join(tmpdir(), 'halvorix-hardening-downloads-'));
    backEnd = await startBackEnd(binary, ['--serve'], { env: { XDG_DOWNLOAD_DIR: downloads } });
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    await backEnd?.stop();
    if (exports) rmSync(exports, { recursive: true, force: true });
    if (downloads) rmSync(downloads, { recursive: true, force: true });
  });

  async function openAt(route, testid) {
    const opened = await openPage(chromium.browser);
    const questions = browserQuestions(opened.page);
    await opened.page.goto(`${backEnd.origin}${route}#token=${backEnd.token}`);
    await booted(opened.page);
    await opened.page.getByTestId(testid).waitFor();
    return { ...opened, questions };
  }
  const alertSaying = (questions, text) =>
    until(() => questions.alerts().at(-1) === text, `the alert "${text}"`).catch((error) => {
      throw new Error(`${error.message}; asked: ${JSON.stringify(questions.asked)}`);
    });

  test('the wizard ticks a switched-on module and opens a step\'s page', async () => {
    const { page, context, consoleLines } = await openAt('/hardening-wizard', 'hardening-wizard-page');
    assert.equal(await page.title(), 'Hardening Wizard - Halvorix Suite');
    await page.getByTestId('wizard-step-scan_full').waitFor();
    // A fresh install switched three modules on and ran no scan.
    assert.equal(await page.getByTestId('wizard-count').innerText(), '3 / 8 complete');
    assert.equal(await page.getByTestId('wizard-estimate').innerText(), 'Estimated time: ~6 minutes remaining');
    assert.equal(await page.getByTestId('wizard-step-fw').getByTestId('step-state').innerText(), 'Enabled');
    const vulnerability = page.getByTestId('wizard-step-vuln');
    assert.equal(await vulnerability.getAttribute('data-completed'), 'false');
    assert.equal(await page.getByTestId('step-action-vuln').innerText(), 'Open');
    assert.match(await page.getByTestId('emulated-host-note-fw').innerText(), /^Emulated Windows host:[\s\S]*filters nothing on this computer/);
    assert.equal(await page.getByTestId('emulated-host-note-vuln').count(), 0);
    await context.close();

    await commandValue(backEnd, 'toggle_module', { moduleName: 'encryption', enabled: false });
    const wizard = await openAt('/hardening-wizard', 'hardening-wizard-page');
    const encryption = wizard.page.getByTestId('wizard-step-enc');
    await until(async () => (await encryption.getAttribute('data-completed')) === 'false', 'the open encryption step');
    assert.equal(await wizard.page.getByTestId('wizard-count').innerText(), '2 / 8 complete');
    await wizard.page.getByTestId('step-action-enc').click();
    await until(async () => (await encryption.getAttribute('data-completed')) === 'true', 'the ticked encryption step');
    assert.equal(await encryption.getByTestId('step-state').innerText(), 'Enabled');
    assert.equal(await wizard.page.getByTestId('step-action-enc').count(), 0);
    assert.equal(await wizard.page.getByTestId('wizard-step-vuln').getAttribute('data-active'), 'true');
    const modules = await commandValue(backEnd, 'get_module_status');
    assert.equal(modules.find((m) => m.name.toLowerCase().includes('encrypt'))?.enabled, true);
    const steps = await commandValue(backEnd, 'get_hardening_steps');
    assert.equal(steps.find((s) => s.id === 'enc').completed, true);

    await wizard.page.getByTestId('step-action-scan_full').click();
    await wizard.page.waitForURL(/\/scanner/);
    await wizard.page.goto(`${backEnd.origin}/hardening-wizard#token=${backEnd.token}`);
    await wizard.page.getByTestId('wizard-step-scan_full').waitFor();
    assert.equal(await wizard.page.getByTestId('wizard-step-scan_full').getAttribute('data-completed'), 'false');
    assert.deepEqual(cspViolations([...consoleLines, ...wizard.consoleLines]), []);
    await wizard.context.close();
  });

  test('verifies the log, tests the limiter, refuses a region and shows the real lists', async () => {
    const { page, context, questions } = await openAt('/security-hardening', 'security-hardening-page');
    assert.equal(await page.title(), 'Security Hardening - Halvorix Suite');
    await page.getByTestId('verify-log-integrity').click();
    await alertSaying(questions, 'Log integrity verified successfully');
    await page.getByTestId('test-rate-limiting').click();
    await alertSaying(questions, 'Rate limit check passed');

    // Nothing measures memory use or response times; the figures say when they were read.
    assert.equal(await page.getByTestId('memory-usage').innerText(), 'Not measured');
    assert.equal(await page.getByTestId('average-response-time').innerText(), 'Not measured');
    const readAt = await page.getByTestId('last-updated').innerText();
    assert.match(readAt, /\d/);

    await page.getByTestId('tab-logging').click();
    assert.match(await page.getByTestId('last-verified').innerText(), /^Last verified: /);
    assert.equal(await page.getByTestId('integrity-outcome').innerText(), 'Verified');
    assert.match(await page.getByTestId('log-encryption').innerText(), /On \(configured\)/);
    assert.equal(await page.getByTestId('retention-period').innerText(), '90 days (configured)');
    await page.getByTestId('log-kept-in-memory').waitFor();

    await page.getByTestId('tab-memory').click();
    await page.getByTestId('no-monitored-regions').waitFor();
    // The back end keeps no regions of the user's choosing: the button says so instead of failing.
    const add = page.getByTestId('add-memory-region');
    assert.deepEqual([await add.isDisabled(), await add.getAttribute('title')], [
      true, 'Not available: this version cannot add a memory region to watch',
    ]);

    await page.getByTestId('tab-rate-limiting').click();
    await page.getByTestId('no-endpoint-limits').waitFor();
    await context.close();

    // 1,000 allowed, then one refusal that starts the cooldown and two during it: one count of
    // refused requests beside the other.
    for (let i = 0; i < 1003; i++) await commandValue(backEnd, 'check_rate_limit', { key: 'e2e-flood', endpoint: 'api', userId: null });
    const again = await openAt('/security-hardening', 'security-hardening-page');
    await again.page.getByTestId('tab-rate-limiting').click();
    assert.equal(await again.page.getByTestId('blocked-today').innerText(), '3');
    assert.equal(await again.page.getByTestId('total-blocked').innerText(), '3');
    await again.context.close();
    const dashboard = await commandValue(backEnd, 'get_security_hardening_dashboard');
    assert.equal(dashboard.memory_protection.regions_monitored, 0);
    const recorded = await commandValue(backEnd, 'get_security_events');
    assert.deepEqual(recorded.map((e) => e.event_type), ['RateLimitExceeded'], 'a sound log records nothing');
  });

  test('shows a reported violation in the events tab and exports to the file the user names', async () => {
    await commandValue(backEnd, 'report_memory_violation', {
      violationType: 'HeapCorruption', processId: 4242, threadId: 7, address: 4096, description: 'heap header overwritten',
    });
    await commandValue(backEnd, 'log_security_event', {
      level: 'Info', category: 'auth', message: 'login password=hunter2', source: 'e2e', userId: null, sessionId: null, metadata: {},
    });
    const { page, context, questions } = await openAt('/security-hardening', 'security-hardening-page');
    await page.getByTestId('tab-events').click();
    const event = page.getByTestId('security-event').first();
    await event.waitFor();
    assert.equal(await event.getByTestId('event-type').innerText(), 'MemoryViolation');
    assert.equal(await event.getByTestId('event-severity').innerText(), 'High');
    assert.equal(await event.getByTestId('event-description').innerText(), 'Memory violation detected: heap header overwritten');
    await event.getByText('Details').click();
    assert.deepEqual(JSON.parse(await event.getByTestId('event-details').innerText()), {
      violation_type: 'HeapCorruption', process_id: 4242, address: '0x1000',
    });

    // Cancelled at the save question: nothing written, nothing said.
    await page.getByTestId('export-events').click();
    await until(() => questions.asked.length === 1, 'the events save question');
    await page.getByTestId('tab-logging').click();
    await page.getByTestId('export-logs').click();
    await until(() => questions.asked.length === 2, 'the logs save question');
    assert.deepEqual(questions.asked.map((q) => [q.type, q.proposed]), [
      ['prompt', join(downloads, 'security-events.json')], ['prompt', join(downloads, 'security-logs.json')],
    ]);
    assert.equal(await page.getByTestId('total-log-entries').innerText(), '1');
    const trail = (await commandValue(backEnd, 'get_secure_logging_status')).audit_trail;
    assert.equal(trail[0].message, 'login password=***');
    assert.deepEqual(readdirSync(exports), [], 'a cancelled export writes nothing');

    // Answered with a path of this test's folder: the bridge writes the chosen file whole.
    const eventsFile = join(exports, 'security-events é.json');
    questions.savePath = eventsFile;
    await page.getByTestId('tab-events').click();
    await page.getByTestId('export-events').click();
    await alertSaying(questions, `Events exported to ${eventsFile}`);
    const exported = JSON.parse(readFileSync(eventsFile, 'utf8'));
    const shown = page.getByTestId('security-event');
    assert.equal(exported.events.length, await shown.count());
    assert.deepEqual(
      [exported.events[0].event_type, exported.events[0].severity, exported.events[0].description],
      [
        await shown.first().getByTestId('event-type').innerText(),
        await shown.first().getByTestId('event-severity').innerText(),
        await shown.first().getByTestId('event-description').innerText(),
      ],
    );
    assert.deepEqual(exported.events[0].details, { violation_type: 'HeapCorruption', process_id: 4242, address: '0x1000' });
    assert.ok(!Number.isNaN(Date.parse(exported.exportedAt)), exported.exportedAt);

    const logsFile = join(exports, 'security-logs.json');
    questions.savePath = logsFile;
    await page.getByTestId('tab-logging').click();
    await page.getByTestId('export-logs').click();
    await alertSaying(questions, `Logs exported to ${logsFile}`);
    assert.deepEqual(JSON.parse(readFileSync(logsFile, 'utf8')), await commandValue(backEnd, 'get_security_events', { limit: 1000 }));
    assert.deepEqual(readdirSync(exports).sort(), ['security-events é.json', 'security-logs.json']);
    await context.close();
  });

  test('a page cannot write a file the user did not choose', async () => {
    const { page, context } = await openAt('/security-hardening', 'security-hardening-page');
    const unchosen = join(exports, 'unchosen.json');
    const refused = await page.evaluate(async (path) => {
      const token = sessionStorage.getItem('halvorix_bridge_token');
      const response = await fetch('/shell/write_text_file', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Halvorix-Token': token },
        body: JSON.stringify({ path, contents: '{}' }),
      });
      return [response.status, await response.json()];
    }, unchosen);
    assert.deepEqual(refused, [422, `path not allowed by the file-access scope: ${unchosen}`]);
    assert.equal(existsSync(unchosen), false);
    await context.close();
  });

  test('a bare name saves a large export in the download folder, and a file there is replaced only when agreed', async () => {
    // About 2.4 MB of security events: as byte values the write was larger than the bridge takes.
    const logEvent = (n) => commandValue(backEnd, 'report_memory_violation', {
      violationType: 'BufferOverflow', processId: 4242, threadId: n, address: 4096, description: `${n} ${'x'.repeat(60000)}`,
    });
    for (let n = 0; n < 40; n++) await logEvent(n);
    const { page, context, questions } = await openAt('/security-hardening', 'security-hardening-page');
    const saved = join(downloads, 'security-logs.json');
    questions.savePath = 'security-logs.json';
    await page.getByTestId('tab-logging').click();
    await page.getByTestId('export-logs').click();
    await alertSaying(questions, `Logs exported to ${saved}`);
    const first = readFileSync(saved, 'utf8');
    assert.ok(first.length > 2_400_000, `${first.length} bytes`);
    assert.deepEqual(JSON.parse(first), await commandValue(backEnd, 'get_security_events', { limit: 1000 }));

    // The same name again: the page asks; declined, the file stays as it was and nothing is said.
    await logEvent(40);
    const alertsBefore = questions.alerts().length;
    const askedBefore = questions.asked.length;
    await page.getByTestId('export-logs').click();
    await until(() => questions.asked.length === askedBefore + 2, 'the replace question');
    assert.deepEqual(questions.asked.at(-1), {
      type: 'confirm', message: `Replace the existing file?\n\u2068${saved}\u2069 already exists. Saving replaces what it holds.`, proposed: '',
    });
    await page.getByTestId('dialog').waitFor({ state: 'detached' });
    assert.equal(readFileSync(saved, 'utf8'), first);
    assert.equal(questions.alerts().length, alertsBefore);

    // Agreed, it is replaced by the new export.
    questions.replace = true;
    await page.getByTestId('export-logs').click();
    await until(() => questions.alerts().length === alertsBefore + 1, 'the second export alert');
    assert.equal(questions.alerts().at(-1), `Logs exported to ${saved}`);
    assert.deepEqual(JSON.parse(readFileSync(saved, 'utf8')), await commandValue(backEnd, 'get_security_events', { limit: 1000 }));
    assert.deepEqual(readdirSync(downloads), ['security-logs.json']);
    await context.close();
  });
});
