// The firewall commands and the /firewall page in headless Chromium against the real program,
// whose netsh is the emulated one: its state lives in APPDATA and outlasts a restart.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { booted, cspViolations, launchBrowser, onPageDialog, openPage, startBackEnd, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const NOTE = '. Note: This operation requires administrator privileges.';
const NOT_CACHED = 'Rule not found in cache. Please provide the rule name.';
const RULE_KEYS = [
  'id', 'name', 'enabled', 'direction', 'action', 'protocol', 'local_port', 'remote_port',
  'remote_address', 'application', 'description', 'created_at',
];

// A program on a private root that the suite keeps, so that a second start finds its state.
class Program {
  constructor(root) {
    this.root = root;
    this.stateFile = join(root, 'appdata', 'Halvorix', 'emulated-windows.json');
  }
  async start() {
    this.backEnd = await startBackEnd(binary, ['--serve'], { root: this.root });
  }
  async restart() {
    await this.backEnd.stop();
    await this.start();
  }
  async call(command, args = {}) {
    const response = await fetch(`${this.backEnd.origin}/ipc/${command}`, {
      method: 'POST',
      headers: { 'X-Halvorix-Token': this.backEnd.token, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
    return { ok: response.status === 200, value: await response.json() };
  }
  async success(command, args) {
    const answer = await this.call(command, args);
    assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }
  async failure(command, args) {
    const answer = await this.call(command, args);
    assert.equal(answer.ok, false, `${command} answered ${JSON.stringify(answer.value)}`);
    return answer.value;
  }
  // Run as administrator or not: the emulated host reads the flag at every netsh run. The file is
  // replaced by a rename, as the host writes it, so that a run never reads half of it.
  setElevated(elevated) {
    const state = existsSync(this.stateFile) ? JSON.parse(readFileSync(this.stateFile, 'utf8')) : {};
    state.elevated = elevated;
    mkdirSync(dirname(this.stateFile), { recursive: true });
    writeFileSync(`${this.stateFile}.test`, JSON.stringify(state));
    renameSync(`${this.stateFile}.test`, this.stateFile);
  }
}

const telnet = {
  name: 'Block Telnet', enabled: true, direction: 'Inbound', action: 'Block', protocol: 'TCP',
  local_port: '23', remote_port: null, remote_address: null, application: null,
  description: 'Custom rule created via Halvorix',
};

describe('the firewall commands', () => {
  let root;
  let program;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    root = mkdtempSync(join(tmpdir(), 'halvorix-firewall-e2e-'));
    program = new Program(root);
    await program.start();
  });
  after(async () => {
    await program?.backEnd?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test('a fresh firewall is on with a named profile, and switches only when elevated', async () => {
    const fresh = await program.success('get_firewall_status');
    assert.deepEqual(Object.keys(fresh), [
      'enabled', 'profile', 'inbound_blocked', 'outbound_blocked', 'active_rules', 'last_blocked',
      'domain_enabled', 'private_enabled', 'public_enabled', 'emulated',
    ]);
    assert.equal(fresh.emulated, true, 'netsh is answered by the emulated Windows host');
    assert.equal(fresh.enabled && fresh.domain_enabled && fresh.private_enabled && fresh.public_enabled, true);
    assert.equal(fresh.profile, 'Public');
    assert.deepEqual([fresh.inbound_blocked, fresh.outbound_blocked, fresh.last_blocked], [0, 0, null]);
    const listed = await program.success('get_firewall_rules');
    assert.equal(listed.length, 50);
    assert.ok(fresh.active_rules > 50, 'disabled rules count too');

    assert.equal(await program.failure('toggle_firewall', { enabled: false }), `Failed to toggle firewall: ${NOTE}`);
    assert.deepEqual(await program.success('get_firewall_status'), fresh);

    program.setElevated(true);
    assert.equal(await program.success('toggle_firewall', { enabled: false }), false);
    await program.restart();
    const off = await program.success('get_firewall_status');
    assert.deepEqual([off.enabled, off.domain_enabled, off.private_enabled, off.public_enabled], [false, false, false, false]);
    assert.equal(await program.success('toggle_firewall', { enabled: true }), true);
  });

  test('lists fifty rules afresh each time and switches one by its name', async () => {
    program.setElevated(true);
    const first = await program.success('get_firewall_rules');
    const second = await program.success('get_firewall_rules');
    assert.deepEqual(Object.keys(first[0]), RULE_KEYS);
    assert.notEqual(first[0].id, second[0].id);
    const { active_rules: active } = await program.success('get_firewall_status');
    const name = first[0].name;
    assert.equal(await program.success('toggle_firewall_rule', { ruleName: name, enabled: false }), false);
    assert.ok(!(await program.success('get_firewall_rules')).some((rule) => rule.name === name));
    assert.equal((await program.success('get_firewall_status')).active_rules, active);
    assert.equal(await program.success('toggle_firewall_rule', { ruleName: name, enabled: true }), true);
    assert.equal((await program.success('get_firewall_rules'))[0].name, name);
  });

  test('removes an added rule by its id until the program restarts', async () => {
    program.setElevated(true);
    const { active_rules: active } = await program.success('get_firewall_status');
    const added = await program.success('add_firewall_rule', {
      rule: { ...telnet, id: 'mine', created_at: 'then' },
    });
    assert.notEqual(added.id, 'mine');
    assert.match(added.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$/);
    assert.equal(await program.success('remove_firewall_rule', { ruleId: added.id }), true);
    assert.equal(await program.failure('remove_firewall_rule', { ruleId: added.id }), NOT_CACHED);

    const kept = await program.success('add_firewall_rule', { rule: telnet });
    await program.restart();
    assert.equal(await program.failure('remove_firewall_rule', { ruleId: kept.id }), NOT_CACHED);
    assert.equal((await program.success('get_firewall_status')).active_rules, active + 1);
  });

  test('refuses rule texts that would reach further than one rule, before netsh runs', async () => {
    program.setElevated(true);
    const { active_rules: active } = await program.success('get_firewall_status');
    const cases = [
      ['add_firewall_rule', { rule: { ...telnet, name: 'ALL' } }, 'Failed to add firewall rule: the field `name` is "all", which netsh takes for every rule'],
      ['add_firewall_rule', { rule: { ...telnet, name: 'x\r\nRule Name: y' } }, 'Failed to add firewall rule: the field `name` holds a double quote or a control character'],
      ['toggle_firewall_rule', { ruleName: 'all', enabled: false }, 'Failed to toggle firewall rule: the field `name` is "all", which netsh takes for every rule'],
      ['add_firewall_rule', {}, 'invalid args `rule` for command `add_firewall_rule`: command add_firewall_rule missing required key rule'],
    ];
    for (const [command, args, text] of cases) assert.equal(await program.failure(command, args), text);
    assert.equal((await program.success('get_firewall_rules')).length, 50, 'no rule was switched off');
    assert.equal((await program.success('get_firewall_status')).active_rules, active);
  });
});

describe('the firewall page', () => {
  let root;
  let program;
  let chromium;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    root = mkdtempSync(join(tmpdir(), 'halvorix-firewall-page-'));
    program = new Program(root);
    await program.start();
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    await program?.backEnd?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  // The page's alerts, answered; prompts get `path`, confirmations `confirm`.
  async function firewallPage({ path = null, confirm = true } = {}) {
    const opened = await openPage(chromium.browser);
    const alerts = [];
    const answer = async (dialog) => {
      if (dialog.type() === 'alert') alerts.push(dialog.message());
      if (dialog.type() === 'prompt') await (path ? dialog.accept(path) : dialog.dismiss());
      else if (dialog.type() === 'confirm') await (confirm ? dialog.accept() : dialog.dismiss());
      else await dialog.accept();
    };
    opened.page.on('dialog', answer);
    onPageDialog(opened.page, answer);
    await opened.page.goto(`${program.backEnd.origin}/firewall#token=${program.backEnd.token}`);
    await booted(opened.page);
    await opened.page.getByTestId('firewall-page').waitFor();
    await opened.page.getByTestId('firewall-rules-card').waitFor();
    return { ...opened, alerts };
  }

  async function loadRules(page) {
    await page.getByTestId('firewall-load-rules').click();
    await page.getByTestId('firewall-rule-list').waitFor();
  }

  // An import runs netsh once a rule; on a busy machine that takes a while.
  async function waitForAlert(alerts, count) {
    await until(() => alerts.length >= count, `alert ${count}`);
    assert.equal(alerts.length, count, `alerts: ${JSON.stringify(alerts)}`);
    return alerts[count - 1];
  }

  test('shows the status and answers a refused switch with the administrator note', async () => {
    program.setElevated(false);
    const { page, context, consoleLines } = await firewallPage();
    assert.equal(await page.title(), 'Firewall - Halvorix Suite');
    const status = await program.success('get_firewall_status');
    assert.equal(await page.getByTestId('firewall-active-rules').innerText(), String(status.active_rules));
    assert.equal(await page.getByTestId('firewall-profile').innerText(), 'Public');
    assert.equal(await page.getByTestId('firewall-inbound-blocked').innerText(), '0');
    assert.equal(await page.getByTestId('firewall-last-blocked').count(), 0);
    assert.equal(await page.getByTestId('firewall-state').innerText(), 'Active');
    assert.equal(
      await page.getByTestId('firewall-emulated-note').innerText(),
      'Emulated Windows host: these rules are records of the emulated firewall; nothing is filtered on this computer',
    );

    await page.getByTestId('firewall-switch').click();
    await page.getByTestId('firewall-error').waitFor();
    assert.equal(
      await page.getByTestId('firewall-error-text').innerText(),
      `Failed to toggle firewall: Failed to toggle firewall: ${NOTE}. This operation requires administrator privileges. Try running the app as Administrator.`,
    );
    assert.equal(await page.getByTestId('firewall-switch').getAttribute('aria-checked'), 'true');
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('loads fifty rules and rolls back a rule switch the firewall refuses', async () => {
    program.setElevated(false);
    const { page, context } = await firewallPage();
    await loadRules(page);
    assert.equal(await page.getByTestId('firewall-rules-line').innerText(), 'Manage your network access rules (50 rules loaded)');
    assert.equal(await page.getByTestId('firewall-rule').count(), 50);
    const first = page.getByTestId('firewall-rule').first().getByTestId('firewall-rule-switch');
    assert.equal(await first.getAttribute('aria-checked'), 'true');
    await first.click();
    await page.getByTestId('firewall-error').waitFor();
    assert.match(await page.getByTestId('firewall-error-text').innerText(), /^Failed to toggle rule: Failed to toggle firewall rule: \. Note: .*\. Requires administrator privileges\.$/);
    assert.equal(await first.getAttribute('aria-checked'), 'true');

    // A listed rule's id is not one the program added, so its Delete is not offered and says why.
    const remove = page.getByTestId('firewall-rule-delete');
    assert.deepEqual(new Set(await remove.evaluateAll((buttons) => buttons.map((button) => button.disabled))), new Set([true]));
    assert.equal(
      await remove.first().getAttribute('title'),
      'Only a rule added on this page can be removed here; turn this one off with its switch instead',
    );
    await context.close();
  });

  test('creates a rule, and exports and imports the rules through the prompts', async () => {
    program.setElevated(true);
    const exported = join(root, 'firewall-rules.json');
    const { page, context, alerts } = await firewallPage({ path: exported });
    await loadRules(page);
    const before = (await program.success('get_firewall_status')).active_rules;

    await page.getByTestId('firewall-add-rule').click();
    await page.getByTestId('firewall-form-name').fill('Block Telnet');
    await page.getByTestId('firewall-form-port').fill('23');
    await page.getByTestId('firewall-form-create').click();
    await page.getByTestId('firewall-rule-form').waitFor({ state: 'detached' });
    assert.equal((await program.success('get_firewall_status')).active_rules, before + 1);
    assert.deepEqual(alerts, []);

    await page.getByTestId('firewall-export').click();
    assert.equal(await waitForAlert(alerts, 1), `Rules exported\n50 rules exported to ${exported}`);
    assert.ok(existsSync(exported));
    assert.equal(JSON.parse(readFileSync(exported, 'utf8')).rules.length, 50);

    await page.getByTestId('firewall-import').click();
    assert.equal(await waitForAlert(alerts, 2), 'Rules imported\nSuccessfully imported 50 rules');
    assert.equal((await program.success('get_firewall_status')).active_rules, before + 51);

    writeFileSync(exported, '{"version": "1.0"}');
    await page.getByTestId('firewall-import').click();
    assert.match(await waitForAlert(alerts, 3), /^Rules not imported\nFailed to import rules: Invalid file format: missing field `exported_at` at line 1 column 18$/);
    await context.close();
  });

  test('an import without administrator rights says how many rules were refused and why', async () => {
    const file = join(root, 'refused-rules.json');
    assert.equal((await program.success('export_firewall_rules', { filePath: file })).rules.length, 50);
    program.setElevated(false);
    const { page, context, alerts } = await firewallPage({ path: file });
    await loadRules(page);
    const before = (await program.success('get_firewall_status')).active_rules;
    await page.getByTestId('firewall-import').click();
    assert.equal(
      await waitForAlert(alerts, 1),
      'Rules imported\nSuccessfully imported 0 rules. 50 of 50 rules were refused. Adding firewall rules requires administrator privileges: try running the app as Administrator. (A rule whose values the firewall does not accept is refused too.)',
    );
    assert.equal((await program.success('get_firewall_status')).active_rules, before);
    await context.close();
  });

  test('a declined import question, a form the back end would refuse and a refused add change nothing', async () => {
    program.setElevated(false);
    const { page, context, alerts } = await firewallPage({ path: join(root, 'firewall-rules.json'), confirm: false });
    await loadRules(page);
    const before = (await program.success('get_firewall_status')).active_rules;
    await page.getByTestId('firewall-import').click();
    await page.getByTestId('firewall-add-rule').click();
    // The form says what is wrong under each field, in its own words, before anything is sent.
    for (const [name, port, field, error] of [
      ['', '', 'firewall-form-name', 'Rule name: required'],
      ['All', '', 'firewall-form-name', 'Rule name: "all" would name every rule of the firewall'],
      ['x'.repeat(4097), '', 'firewall-form-name', 'Rule name: at most 4,096 characters'],
      ['Telnet', '23"', 'firewall-form-port', 'Port: no double quote or line break'],
    ]) {
      await page.getByTestId('firewall-form-name').fill(name);
      await page.getByTestId('firewall-form-port').fill(port);
      await page.getByTestId('firewall-form-create').click();
      assert.equal(await page.getByTestId(`${field}-error`).innerText(), error);
      assert.equal(await page.getByTestId(field).getAttribute('aria-invalid'), 'true');
    }
    assert.deepEqual(alerts, []);
    await page.getByTestId('firewall-form-port').fill('');
    await page.getByTestId('firewall-form-name').fill('Blocked Add');
    await page.getByTestId('firewall-form-create').click();
    assert.match(await waitForAlert(alerts, 1), /^Rule not added\nFailed to add rule: Failed to add firewall rule: {2}The requested operation requires elevation/);
    await page.getByTestId('firewall-rule-form').waitFor();
    assert.equal((await program.success('get_firewall_status')).active_rules, before);
    await context.close();
  });
});
