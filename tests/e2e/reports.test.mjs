// The SOC and compliance audit reports through the real program's bridge, on its emulated Windows
// host: the state file seeds what the tools print, the SOC review reads this machine's own
// processes and sockets, and the exported HTML is parsed by Chromium to find outside text only as
// text.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  callCommand as call,
  commandFailure as failure,
  commandValue as success,
  launchBrowser,
  listenOnLoopback,
  startBackEnd,
} from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

const REAL_TIME = 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection';
const DESKTOP = 'HKEY_CURRENT_USER\\Control Panel\\Desktop';
const EVERY_TOOL = ['manage-bde', 'auditpol', 'net', 'netsh', 'powershell', 'tasklist', 'netstat', 'sc', 'hostname'];
// An elevated host: C: of 100 GB not encrypted, five accounts (one with a space), Domain off.
const GDPR_HOST = {
  elevated: true,
  bitlocker: { volumes: [{ drive: 'C:', size_gb: 100, percent_encrypted: 0 }] },
  accounts: { users: ['Administrator', 'DefaultAccount', 'Guest', 'John Smith', 'WDAGUtilityAccount'] },
  firewall: { profiles: { Domain: false, Private: true, Public: true } },
};
const PROGRAM_NAME = 'mimikatz,<i>&.exe';
const HOST_NAME = '<img src=x>&"';
// Every element the report's HTML is made of.
const OWN_ELEMENTS = ['html', 'head', 'meta', 'title', 'style', 'body', 'div', 'header', 'h1', 'h2', 'h3', 'span', 'ul', 'li', 'footer', 'p', 'br'];

const statuses = (report) => report.sections.map(({ status, score }) => `${status} ${score}`);

describe('reports through the bridge on the emulated host', () => {
  let root;
  let backEnd;
  let chromium;
  let stateFile;

  // The emulated host's whole state, replaced by a rename as the host writes it; every tool run
  // reads it afresh.
  function hostState(state) {
    mkdirSync(dirname(stateFile), { recursive: true });
    writeFileSync(`${stateFile}.test`, JSON.stringify(state));
    renameSync(`${stateFile}.test`, stateFile);
  }

  // The elements and the text a browser finds in `html`.
  async function parsed(html) {
    const page = await chromium.browser.newPage();
    try {
      return await page.evaluate((markup) => {
        const doc = new DOMParser().parseFromString(markup, 'text/html');
        return { elements: [...new Set([...doc.querySelectorAll('*')].map((element) => element.localName))], text: doc.documentElement.textContent };
      }, html);
    } finally {
      await page.close();
    }
  }

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    root = mkdtempSync(join(tmpdir(), 'halvorix-reports-e2e-'));
    stateFile = join(root, 'appdata', 'Halvorix', 'emulated-windows.json');
    backEnd = await startBackEnd(binary, ['--serve'], { root });
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    await backEnd?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test('GDPR and HIPAA read each value of the seeded host', async () => {
    hostState(GDPR_HOST);
    const gdpr = await success(backEnd, 'generate_compliance_audit_report', { framework: 'gdpr' });
    assert.equal(gdpr.framework, 'GDPR');
    assert.deepEqual(statuses(gdpr), ['WARN 40', 'PASS 90', 'PASS 90', 'FAIL 70']);
    assert.equal(gdpr.sections[2].findings[0], 'Local user accounts detected: ~5');
    assert.equal(gdpr.sections[3].findings[0], 'DOMAIN profile firewall: OFF \u26A0');
    assert.equal(gdpr.summary.overall_score, 72.5);
    assert.equal(gdpr.summary.compliance_status, 'Partially Compliant');
    assert.ok(gdpr.html_content.includes('>72</div>'), 'the score shown whole, half to even');
    // The emulated host's answers are its records: each section says so, and no live telemetry is claimed.
    assert.deepEqual(gdpr.sections.map((section) => section.source), Array(4).fill('Emulated Windows host'));
    assert.ok(!gdpr.html_content.includes('Findings are based on live'), 'no claim of live telemetry');

    hostState({
      ...GDPR_HOST,
      registry: {
        [REAL_TIME]: { DisableRealtimeMonitoring: 1 },
        [DESKTOP]: { ScreenSaverIsSecure: { type: 'REG_SZ', data: '0' }, ScreenSaveTimeOut: { type: 'REG_SZ', data: '1200' } },
      },
    });
    const hipaa = await success(backEnd, 'generate_compliance_audit_report', { framework: 'hipaa' });
    assert.equal(hipaa.framework, 'HIPAA');
    assert.deepEqual(statuses(hipaa), ['WARN 40', 'PASS 90', 'PASS 90', 'FAIL 70', 'FAIL 20', 'WARN 60']);

    // Defender on, no signature update recorded: none is made up.
    hostState(GDPR_HOST);
    const defended = await success(backEnd, 'generate_compliance_audit_report', { framework: 'HIPAA' });
    assert.equal(defended.sections[4].status, 'PASS');
    assert.match(defended.sections[4].findings[1], /AntivirusSignatureLastUpdated :$/);
  });

  test('no tool starts: the no-data sections, and nothing passes', async () => {
    hostState({ elevated: true, unstartable: EVERY_TOOL });
    const hipaa = await success(backEnd, 'generate_compliance_audit_report', { framework: 'HIPAA' });
    assert.deepEqual(statuses(hipaa), ['WARN 40', 'WARN 50', 'WARN 0', 'WARN 0', 'FAIL 20', 'WARN 60']);
    assert.equal(hipaa.generated_by, 'Halvorix on ');
    assert.deepEqual(hipaa.sections[2].findings, ['No data: net could not be run or its output could not be read']);
    assert.deepEqual(hipaa.sections[3].recommendations, ['Re-run the check where netsh is available']);
    const soc = await success(backEnd, 'generate_soc_report');
    assert.deepEqual(statuses(soc), ['WARN 0', 'WARN 0', 'WARN 0', 'WARN 0']);
    assert.deepEqual(
      soc.sections.map((section) => section.findings),
      ['tasklist', 'netsh', 'netstat', 'sc'].map((tool) => [`No data: ${tool} could not be run or its output could not be read`]),
    );
  });

  test('SOC on this machine: whole names, ports as numbers, each service by its own entry; the HTML holds outside text only as text', async (t) => {
    const folder = join(root, 'programs');
    mkdirSync(folder, { recursive: true });
    const program = join(folder, PROGRAM_NAME);
    copyFileSync('/bin/sleep', program);
    const running = spawn(program, ['60'], { stdio: 'ignore' });
    const listeners = [];
    try {
      // Both lie in the range the system hands out to any socket, so one may stay taken.
      for (const port of [31337, 44440]) {
        const listener = await listenOnLoopback(createServer(), port).catch((error) => {
          if (error.code !== 'EADDRINUSE') throw error;
          return null;
        });
        if (!listener) return t.skip(`port ${port} is held by another program`);
        listeners.push(listener);
      }
      hostState({
        computer: { name: HOST_NAME },
        service_states: { wuauserv: 'stopped' },
        services: { ArchiveBitsSync: { display_name: 'Archive BITS Sync', bin_path: 'C:\\abs.exe' } },
      });
      const report = await success(backEnd, 'generate_soc_report');

      assert.ok(report.sections[0].findings.includes(`Suspicious process detected matching 'mimikatz': ${PROGRAM_NAME}`), JSON.stringify(report.sections[0]));
      const connections = report.sections[2].findings;
      assert.equal(connections.filter((text) => text.startsWith('Port 31337 ') && text.includes('127.0.0.1:31337')).length, 1, JSON.stringify(connections));
      assert.deepEqual(connections.filter((text) => text.includes(':44440') || (text.startsWith('Port 1337 ') && text.includes(':31337'))), []);
      const services = report.sections[3];
      assert.equal(`${services.status} ${services.score}`, 'WARN 80');
      assert.equal(services.findings[2], "Critical security service 'wuauserv' is STOPPED \u26A0");
      assert.deepEqual(services.findings.filter((text) => /bits/i.test(text)), []);

      const html = await success(backEnd, 'export_report_html', { reportId: report.id });
      assert.equal(html, report.html_content);
      const json = await success(backEnd, 'export_report_json', { reportId: report.id });
      assert.equal(json, report.json_content);
      assert.equal(JSON.parse(json).generated_by, `Halvorix on ${HOST_NAME}`);
      const { elements, text } = await parsed(html);
      assert.deepEqual(elements.filter((name) => !OWN_ELEMENTS.includes(name)), []);
      assert.ok(text.includes(`By: Halvorix on ${HOST_NAME}`), 'the host name as text');
      assert.ok(text.includes(PROGRAM_NAME), 'the image name as text');
      // This machine's processes and sockets, the emulated host's firewall and services.
      const sources = ['This computer', 'Emulated Windows host', 'This computer', 'Emulated Windows host'];
      assert.deepEqual(report.sections.map((section) => section.source), sources);
      assert.ok(text.includes('Source: This computer') && text.includes('Source: Emulated Windows host'), 'each section names its source');
    } finally {
      running.kill();
      for (const listener of listeners) listener.close();
    }
  });

  test('exports: unknown ids, ids after a restart, an unsupported framework and three reports at once', async () => {
    hostState(GDPR_HOST);
    const reports = await Promise.all(['GDPR', 'HIPAA', 'gdpr'].map((framework) => success(backEnd, 'generate_compliance_audit_report', { framework })));
    assert.equal(new Set(reports.map((report) => report.id)).size, 3);
    assert.equal(await failure(backEnd, 'generate_compliance_audit_report', { framework: 'PCI' }), "Unsupported framework 'PCI'. Supported: GDPR, HIPAA");
    for (const command of ['export_report_html', 'export_report_json']) {
      assert.equal(await failure(backEnd, command, { reportId: 'x' }), "Report 'x' not found");
    }
    await backEnd.stop();
    backEnd = await startBackEnd(binary, ['--serve'], { root });
    for (const command of ['export_report_html', 'export_report_json']) {
      assert.equal(await failure(backEnd, command, { reportId: reports[0].id }), `Report '${reports[0].id}' not found`);
    }
    assert.equal((await call(backEnd, 'generate_compliance_audit_report', { framework: 'GDPR' })).ok, true, 'the restarted program reports again');
  });
});
