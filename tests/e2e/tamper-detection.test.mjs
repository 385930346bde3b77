// The tamper-detection page in headless Chromium against the real program, with a boot.ini and a
// System32 folder placed on its drive C:: a fresh dashboard with nothing run, a first run that
// takes its baseline, a capture that names what it could not read, a change that turns Modified
// with its alert and, once accepted, lets the next change raise again, the actions the back end
// has no command for offered disabled with their reason, and the exported report.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { booted, commandValue, onPageDialog, openPage, servedProgram, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

describe('the tamper-detection page', () => {
  const suite = servedProgram(binary);
  let driveC;

  before(() => {
    driveC = join(suite.backEnd.env.APPDATA, 'Halvorix', 'drive_c');
    mkdirSync(driveC, { recursive: true });
  });

  // The page with its alerts answered; a save prompt gets `path`.
  async function tamperPage({ path = null } = {}) {
    const { page } = await openPage(suite.chromium.browser);
    const alerts = [];
    const sent = [];
    onPageDialog(page, async (dialog) => {
      if (dialog.type() === 'alert') alerts.push(dialog.message());
      if (dialog.type() === 'prompt') await (path ? dialog.accept(path) : dialog.dismiss());
      else await dialog.accept();
    });
    page.on('request', (request) => {
      const match = /\/ipc\/([^/?]+)/.exec(request.url());
      if (match) sent.push(match[1]);
    });
    await page.goto(`${suite.backEnd.origin}/tamper-detection#token=${suite.backEnd.token}`);
    await booted(page);
    await page.getByTestId('tamper-detection-page').waitFor();
    await page.getByRole('tab', { name: 'Dashboard' }).waitFor();
    return { page, alerts, sent };
  }
  const alertSaying = (alerts, text) => until(() => alerts.at(-1) === text, `the alert "${text}"; got ${JSON.stringify(alerts)}`);

  test('a fresh page shows nothing passing, nothing run, a baseline to capture and secure boot as the firmware says', async () => {
    const { page } = await tamperPage();
    assert.equal(await page.title(), 'Tamper Detection - Halvorix Suite');
    await page.getByTestId('card-integrity').getByText('0/3').waitFor();
    await page.getByTestId('card-baseline').getByText('Needs updating').waitFor();
    const boot = await commandValue(suite.backEnd, 'get_secure_boot_status');
    const shown = boot.enabled ? 'Enabled' : boot.status === 'Unknown' ? 'Unknown' : 'Disabled';
    await page.getByTestId('card-secure-boot').getByText(shown).waitFor();

    await page.getByRole('tab', { name: 'Integrity' }).click();
    await page.getByTestId('emulated-host-note').getByText("checks of C:\\ paths read files in the emulated host's drive C: folder").waitFor();
    await page.getByText('nothing runs them on a schedule').waitFor();
    const card = page.getByTestId('check-boot-config-integrity');
    await card.getByText('Last Check: Never').waitFor();
    await card.getByText('Interval: 30 minutes (configured)').waitFor();
    await page.getByRole('tab', { name: 'Anomalies' }).click();
    await page.getByTestId('detector-network-anomaly').getByText('Last Detection: Never').waitFor();
    await page.getByRole('tab', { name: 'Alerts' }).click();
    await page.getByText('No Tamper Alerts').waitFor();
  });

  test('Run Check on a check without a baseline takes one and says so', async () => {
    mkdirSync(join(driveC, 'Windows', 'System32'), { recursive: true });
    writeFileSync(join(driveC, 'Windows', 'System32', 'kernel32.dll'), 'MZ kernel');
    const { page, alerts } = await tamperPage();
    await page.getByRole('tab', { name: 'Integrity' }).click();
    const card = page.getByTestId('check-system32-integrity');
    await card.getByRole('button', { name: 'Run Check' }).click();
    await alertSaying(alerts, 'Integrity check completed: Baseline taken now');
    await card.getByTestId('baseline-taken').waitFor();
    assert.equal(await card.getByTestId('badge').textContent(), 'Valid');
    const [event] = await commandValue(suite.backEnd, 'get_tamper_events', { limit: 1 });
    assert.equal(event.description, 'Baseline taken at the first check of System32 Directory Integrity');
  });

  test('Capture New Baseline takes every readable target and names the others; an accepted change lets the next one raise again', async () => {
    const bootIni = join(driveC, 'boot.ini');
    writeFileSync(bootIni, '[boot loader]\ntimeout=30\n');
    const { page, alerts } = await tamperPage();
    await page.getByRole('button', { name: 'Capture New Baseline' }).click();
    await alertSaying(alerts, 'System baseline captured, but not for every target: lsass.exe is not running');
    await page.getByText('Valid and up to date').waitFor();
    await page.getByTestId('card-integrity').getByText('2/3').waitFor();
    await page.getByTestId('card-baseline').getByText('No baseline for lsass.exe (lsass.exe is not running)').waitFor();
    const checks = await commandValue(suite.backEnd, 'get_integrity_checks');
    const boot = checks.find((c) => c.id === 'boot-config-integrity');
    assert.match(boot.expected_hash, /^[0-9a-f]{64}$/);

    await page.getByRole('tab', { name: 'Integrity' }).click();
    const card = page.getByTestId('check-boot-config-integrity');
    await card.getByRole('button', { name: 'Run Check' }).click();
    await alertSaying(alerts, 'Integrity check completed: Valid');
    const badge = card.getByTestId('badge');
    assert.equal(await badge.getAttribute('data-tone'), 'good');
    await page.getByTestId('check-critical-process-integrity').getByText('No baseline: lsass.exe is not running').waitFor();

    writeFileSync(bootIni, '#boot loader]\ntimeout=30\n');
    await card.getByRole('button', { name: 'Run Check' }).click();
    await alertSaying(alerts, 'Integrity check completed: Modified');
    await page.getByRole('tab', { name: 'Alerts' }).click();
    const alert = page.getByTestId('alert');
    await alert.getByText('Integrity check failed for Boot Configuration Integrity: Modified').waitFor();
    await alert.getByText('Modified: C:\\boot.ini').waitFor();
    await alert.getByRole('button', { name: 'Resolve' }).click();
    await alert.getByText('Resolved', { exact: true }).waitFor();
    const [stored] = await commandValue(suite.backEnd, 'get_tamper_alerts');
    assert.equal(stored.resolved, true);

    await page.getByRole('tab', { name: 'Dashboard' }).click();
    await page.getByRole('button', { name: 'Capture New Baseline' }).click();
    await until(() => alerts.filter((a) => a.startsWith('System baseline captured')).length === 2, 'a second capture');
    await page.getByRole('tab', { name: 'Integrity' }).click();
    await until(async () => (await badge.textContent()) === 'Valid', 'the accepted change Valid');
    writeFileSync(bootIni, '#boot loader]\ntimeout=5\n');
    await card.getByRole('button', { name: 'Run Check' }).click();
    await until(() => alerts.filter((a) => a === 'Integrity check completed: Modified').length === 2, 'a second Modified');
    assert.equal((await commandValue(suite.backEnd, 'get_tamper_alerts')).length, 2);
  });

  test('the actions the back end has no command for are disabled with their reason and send nothing', async () => {
    const { page, alerts, sent } = await tamperPage();
    const disabledWith = async (button, reason) => {
      await button.waitFor();
      assert.equal(await button.isDisabled(), true);
      assert.equal(await button.getAttribute('title'), reason);
    };
    await page.getByRole('tab', { name: 'Integrity' }).click();
    await disabledWith(page.getByRole('button', { name: 'Add Check' }), 'Not available: the integrity checks are built in; new ones cannot be added');
    const check = page.getByTestId('check-system32-integrity');
    await disabledWith(check.getByRole('button', { name: 'Disable' }), 'Not available: the built-in integrity checks cannot be switched on or off');
    await check.getByRole('button', { name: 'Configure' }).click();
    await disabledWith(check.getByRole('button', { name: 'Save' }), 'Not available: these settings cannot be changed');
    assert.equal(await check.getByLabel('Check Type').inputValue(), 'DirectoryHash');

    await page.getByRole('tab', { name: 'Anomalies' }).click();
    await page.getByText('No detector has baseline samples yet, so a detection pass measures nothing.').waitFor();
    const detector = page.getByTestId('detector-network-anomaly');
    await disabledWith(detector.getByRole('button', { name: 'Disable' }), 'Not available: the built-in anomaly detectors cannot be switched on or off');
    await page.getByRole('button', { name: 'Run Detection' }).click();
    await alertSaying(alerts, 'Anomaly detection completed. No anomalies detected.');

    const boot = await commandValue(suite.backEnd, 'get_secure_boot_status');
    await page.getByRole('tab', { name: 'Secure Boot' }).click();
    await page.getByRole('button', { name: 'Verify Boot' }).click();
    await alertSaying(alerts, `Secure Boot verification complete: ${boot.status}`);
    assert.deepEqual(sent.filter((cmd) => /^(add_integrity_check|toggle_)/.test(cmd)), []);
  });

  test('Export writes the lists in order to the chosen file', async () => {
    const file = join(suite.backEnd.env.APPDATA, 'tamper-detection-report.json');
    const { page, alerts } = await tamperPage({ path: file });
    await page.getByRole('tab', { name: 'Alerts' }).click();
    await page.getByRole('button', { name: 'Export Report' }).click();
    await alertSaying(alerts, `Report exported to ${file}`);
    const report = JSON.parse(readFileSync(file, 'utf8'));
    assert.deepEqual(Object.keys(report), ['integrityChecks', 'anomalyDetectors', 'tamperAlerts', 'secureBootStatus', 'exportedAt']);
    assert.deepEqual(report.integrityChecks, await commandValue(suite.backEnd, 'get_integrity_checks'));
    assert.equal(report.integrityChecks.length, 3);
    assert.match(report.exportedAt, /^\d{4}-\d\d-\d\dT.*Z$/);
  });
});
