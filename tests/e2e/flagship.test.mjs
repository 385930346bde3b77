// The /flagship pages in headless Chromium against the real program: the catalogue, the
// playbooks with a dry run, the attack-surface snapshot of a socket this test opens, and rule
// packs signed here with the openssl tool.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { booted, cspViolations, launchBrowser, listenOnLoopback, openPage, startBackEnd } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const DRY_RUN_ADVICE = 'Some actions cannot be completed — review details before executing.';

function openssl(...args) {
  execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

// The publisher's key pair and a stranger's; the core pack signed by the publisher, the IOC pack
// by the stranger, the behaviour pack not installed.
function installRulePacks(root) {
  const packs = join(root, 'appdata', 'Halvorix', 'rule-packs');
  const keys = join(root, 'keys');
  mkdirSync(packs, { recursive: true });
  mkdirSync(keys, { recursive: true });
  for (const name of ['publisher', 'stranger']) openssl('genpkey', '-algorithm', 'ed25519', '-out', join(keys, `${name}.key`));
  openssl('pkey', '-in', join(keys, 'publisher.key'), '-pubout', '-out', join(packs, 'publisher.pem'));
  const signed = { 'pack-core-malware': 'publisher', 'pack-network-ioc': 'stranger' };
  for (const [id, signer] of Object.entries(signed)) {
    const pack = join(packs, `${id}.pack`);
    writeFileSync(pack, `rules of ${id}\n`);
    openssl('pkeyutl', '-sign', '-rawin', '-inkey', join(keys, `${signer}.key`), '-in', pack, '-out', `${pack}.sig`);
  }
}

// Null when another program keeps the port past the wait: its socket serves the test as well.
const listenOn = (port) => listenOnLoopback(createServer(), port).catch(() => null);

describe('the flagship pages', () => {
  let root;
  let backEnd;
  let chromium;
  let proxy;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    root = mkdtempSync(join(tmpdir(), 'halvorix-flagship-e2e-'));
    mkdirSync(join(root, 'appdata'), { recursive: true });
    installRulePacks(root);
    proxy = await listenOn(8080);
    backEnd = await startBackEnd(binary, ['--serve'], { root });
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    await backEnd?.stop();
    proxy?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  async function open(path) {
    const opened = await openPage(chromium.browser);
    await opened.page.goto(`${backEnd.origin}${path}#token=${backEnd.token}`);
    await booted(opened.page);
    return opened;
  }

  test('/flagship lists sixteen enhancements in three pillars', async () => {
    const { page, context, consoleLines } = await open('/flagship');
    await page.getByTestId('flagship-page').waitFor();
    assert.equal(await page.title(), 'Flagship Program - Halvorix Suite');
    assert.equal(await page.getByTestId('flagship-count').textContent(), '16 enhancements mapped');
    assert.deepEqual(await page.getByTestId('flagship-pillar-count').allTextContents(), ['6 items', '6 items', '4 items']);
    await page.getByTestId('flagship-item-threat-timeline').getByRole('link', { name: 'Open' }).waitFor();
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('an item without live data links to its surface, and an unknown id is not found', async () => {
    const { page, context } = await open('/flagship/threat-timeline');
    await page.getByText('Threat Timeline (EDR-lite)', { exact: true }).waitFor();
    assert.equal(await page.title(), 'Threat Timeline (EDR-lite) - Flagship - Halvorix Suite');
    assert.equal(await page.getByTestId('flagship-live').count(), 0);
    assert.equal(await page.getByTestId('flagship-open-surface').getAttribute('href'), '/analytics');
    await page.getByText('Execution Checklist').waitFor();

    await page.goto(`${backEnd.origin}/flagship/unknown-id#token=${backEnd.token}`);
    await page.getByText('Flagship item not found').waitFor();
    assert.equal(await page.title(), 'Flagship Item Not Found - Halvorix Suite');
    await page.getByRole('link', { name: 'Return to Flagship Program' }).click();
    await page.getByTestId('flagship-page').waitFor();
    await context.close();
  });

  test('a dry run of Process Isolation on the local workstation is not feasible', async () => {
    const { page, context } = await open('/flagship/autonomous-response-playbooks');
    const isolation = page.getByTestId('flagship-playbook-pb-process-isolation');
    await isolation.waitFor();
    assert.match(await isolation.textContent(), /Trigger score: 78/);
    assert.match(await isolation.textContent(), /Actions: kill-process, quarantine-file, notify-operator/);
    assert.match(await page.getByTestId('flagship-playbook-pb-startup-hardening').textContent(), /Disabled/);
    assert.equal(
      await page.getByTestId('flagship-emulated-note').innerText(),
      "Emulated Windows host: a blocked address becomes a rule of the emulated firewall and a disabled startup item is removed from the emulated registry, so neither changes this computer; ended processes and quarantined files are this computer's",
    );
    await isolation.getByRole('button', { name: 'Dry Run' }).click();
    await page.getByTestId('flagship-dry-run').waitFor();
    assert.equal(await page.getByTestId('flagship-dry-run-recommendation').textContent(), DRY_RUN_ADVICE);
    assert.match(await page.getByTestId('flagship-dry-run').textContent(), /Dry run completed/);
    await context.close();
  });

  test('the snapshot shows the socket this test listens on', async () => {
    const { page, context } = await open('/flagship/attack-surface-dashboard');
    await page.getByTestId('flagship-attack-surface').waitFor();
    await page.getByText('0.0.0.0:8080 (HTTP Proxy)').first().waitFor();
    const score = Number(await page.getByTestId('flagship-exposure-score').textContent());
    assert.ok(score >= 15 && score <= 100, `score ${score}`);
    await page.getByRole('button', { name: 'Refresh Snapshot' }).click();
    await page.getByText('Review HTTP proxy exposure and restrict access.').first().waitFor();
    await context.close();
  });

  test('Verify succeeds only for the pack signed with the publisher key', async () => {
    const { page, context } = await open('/flagship/signed-rule-packs');
    await page.getByTestId('flagship-rule-packs').waitFor();
    await page.getByText('Enforcement: Enabled').waitFor();
    const verification = page.getByTestId('flagship-verification');

    await page.getByTestId('flagship-pack-pack-core-malware').getByRole('button', { name: 'Verify' }).click();
    await verification.waitFor();
    assert.equal(await verification.textContent(), 'Signature verification succeeded for Core Malware Rules 2026.02.10.1');

    const expectations = [
      ['pack-network-ioc', /does not match/],
      ['pack-behavior-chain', /not installed/],
    ];
    for (const [id, details] of expectations) {
      await page.getByTestId(`flagship-pack-${id}`).getByRole('button', { name: 'Verify' }).click();
      await page.waitForFunction(
        (pattern) => new RegExp(pattern).test(document.querySelector('[data-testid="flagship-verification"]')?.textContent ?? ''),
        details.source,
      );
      assert.doesNotMatch(await verification.textContent(), /succeeded/);
    }
    await context.close();
  });

  test('Refresh reads the rule packs anew: without the publisher key enforcement is off', async () => {
    const { page, context } = await open('/flagship/signed-rule-packs');
    await page.getByTestId('flagship-rule-packs').waitFor();
    rmSync(join(root, 'appdata', 'Halvorix', 'rule-packs', 'publisher.pem'));
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.getByText('Enforcement: Disabled').waitFor();
    assert.equal(await page.getByTestId('flagship-error').count(), 0);
    await context.close();
  });
});
