// The management console's page in headless Chromium against the real back end: the dashboard
// cards and recent activity read from the program, a hostile instance name shown as text, an
// instance never heard from shown as such, an instance, a user and a policy added from their
// forms, a field that cannot be sent named under it without a request, a refused user with the
// back end's text in its form, and the actions the console cannot carry out shown disabled
// without a request.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, commandValue, onPageDialog, openPage, servedProgram, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const HOSTILE = '<img src=x onerror=window.__owned=1>';
const MISSING = ['register_managed_instance', 'remove_managed_instance', 'reset_user_password', 'delete_user', 'disable_security_policy'];
const DEFAULT_CONFIG = {
  auto_update: false,
  monitoring_enabled: true,
  alert_thresholds: { cpu_usage: 90, memory_usage: 90, disk_usage: 90, threat_score: 70 },
  compliance_settings: { gdpr_enabled: false, hipaa_enabled: false, pci_dss_enabled: false, auto_reporting: false },
};

describe('the management console page', () => {
  const suite = servedProgram(binary);
  const requested = [];

  async function managementPage(tab) {
    const { page } = await openPage(suite.chromium.browser);
    const alerts = [];
    onPageDialog(page, async (dialog) => {
      alerts.push(dialog.message());
      await dialog.accept();
    });
    page.on('request', (request) => {
      const match = /\/ipc\/([^/?]+)/.exec(request.url());
      if (match) requested.push(match[1]);
    });
    await page.goto(`${suite.backEnd.origin}/management#token=${suite.backEnd.token}`);
    await booted(page);
    await page.getByTestId('management-page').waitFor();
    await page.getByRole('tab', { name: tab }).click();
    return { page, alerts };
  }
  const card = (page, title) => page.getByTestId('card').filter({ has: page.getByRole('heading', { name: title }) });

  test('shows the back end counts, its newest activity and the memory note', async () => {
    const call = (cmd, args) => commandValue(suite.backEnd, cmd, args);
    const web = await call('register_instance', { name: 'web-01', endpoint: 'https://web-01:8443', config: DEFAULT_CONFIG });
    await call('register_instance', { name: HOSTILE, endpoint: 'https://db:8443', config: DEFAULT_CONFIG });
    await call('update_instance_status', { instanceId: web, status: 'Online' });
    await call('create_management_alert', { level: 'Critical', title: 't', message: 'm' });
    await call('create_security_policy', { name: 'Seeded', description: 'from the back end', rules: [] });
    await call('log_audit_event', { userId: 'u-e2e', action: 'login-e2e', resource: 'console', details: null });

    const { page } = await managementPage('Dashboard');
    assert.equal(await page.title(), 'Management Console - Halvorix Suite');
    await page.getByText('Console records are kept in memory until Halvorix Suite closes.').waitFor();
    await card(page, 'Total Instances').getByText('2', { exact: true }).waitFor();
    await card(page, 'Total Instances').getByText('1 online').waitFor();
    await card(page, 'Active Users').getByText('0', { exact: true }).waitFor();
    await card(page, 'Active Alerts').getByText('1', { exact: true }).waitFor();
    await card(page, 'Security Policies').getByText('1', { exact: true }).waitFor();
    await page.getByTestId('recent-activity').getByText('login-e2e — console').waitFor();
    await page.getByTestId('recent-activity').getByText(/u-e2e/).waitFor();
  });

  test('a markup name is text; the form registers an instance with the default config', async () => {
    const { page, alerts } = await managementPage('Instances');
    await page.getByText(HOSTILE, { exact: true }).waitFor();
    assert.equal(await page.locator('[data-testid^="instance-row-"] img').count(), 0);
    assert.equal(await page.evaluate(() => window.__owned), undefined);

    await page.getByRole('button', { name: 'Register Instance' }).click();
    await page.getByLabel('Instance Name').fill('edge-07');
    await page.getByLabel('Endpoint URL').fill('https://edge-07:8443');
    await page.getByRole('button', { name: 'Register', exact: true }).click();
    await page.getByRole('heading', { name: 'edge-07' }).waitFor();
    assert.deepEqual(alerts, []);
    const made = (await commandValue(suite.backEnd, 'get_managed_instances')).find((i) => i.name === 'edge-07');
    assert.equal(made.endpoint, 'https://edge-07:8443');
    assert.deepEqual(made.config, DEFAULT_CONFIG);
    // Nothing has been heard from it: no status, no heartbeat time, no log lines made up.
    const row = page.getByTestId(`instance-row-${made.id}`);
    assert.equal(await row.getByTestId('instance-status').textContent(), 'Not contacted');
    await row.getByText('Last Heartbeat: None received').waitFor();
    await row.getByRole('button', { name: 'View Logs' }).click();
    assert.deepEqual(await row.getByTestId('instance-logs').locator('p').allTextContents(), ['Nothing has been received from this instance.']);

    // One that sent a status: that update, and nothing else.
    const web = (await commandValue(suite.backEnd, 'get_managed_instances')).find((i) => i.name === 'web-01');
    const webRow = page.getByTestId(`instance-row-${web.id}`);
    assert.equal(await webRow.getByTestId('instance-status').textContent(), 'Online');
    await webRow.getByRole('button', { name: 'View Logs' }).click();
    const lines = await webRow.getByTestId('instance-logs').locator('p').allTextContents();
    assert.equal(lines.length, 1);
    assert.match(lines[0], /^\[.+\] Status update received: Online$/);
  });

  test('a field that cannot be sent is named under it and nothing is sent', async () => {
    const before = requested.length;
    const { page, alerts } = await managementPage('Instances');
    await page.getByRole('button', { name: 'Register Instance' }).click();
    await page.getByLabel('Endpoint URL').fill('https://nameless:8443');
    await page.getByRole('button', { name: 'Register', exact: true }).click();
    await page.getByText('Instance Name: required').waitFor();
    assert.equal(await page.getByLabel('Instance Name').getAttribute('aria-invalid'), 'true');
    await page.getByRole('tab', { name: 'Users' }).click();
    await page.getByRole('button', { name: 'Add User' }).click();
    await page.getByLabel('Username').fill('c'.repeat(4097));
    await page.getByRole('button', { name: 'Add User' }).nth(1).click();
    await page.getByText('Username: at most 4,096 characters').waitFor();
    await page.getByText('Email: required').waitFor();
    // The dispatcher's own words never reach the page.
    assert.equal(await page.getByText(/invalid args/).count(), 0);
    assert.deepEqual(alerts, []);
    const sent = requested.slice(before);
    assert.equal(sent.includes('register_instance') || sent.includes('create_user'), false, sent.join());
    assert.equal((await commandValue(suite.backEnd, 'get_users')).length, 0);
  });

  test('a new user never logged in; a taken username shows its text and adds no row', async () => {
    const { page, alerts } = await managementPage('Users');
    const rows = page.locator('[data-testid^="user-row-"]');
    await page.getByRole('button', { name: 'Add User' }).click();
    await page.getByLabel('Username').fill('alice');
    await page.getByLabel('Email').fill('alice@example.org');
    await page.getByLabel('Role').selectOption('Auditor');
    await page.getByRole('button', { name: 'Add User' }).nth(1).click();
    await until(async () => (await rows.count()) === 1, 'the new user');
    await rows.getByText('Last Login: Never').waitFor();
    await rows.getByText('view_audit_logs').waitFor();

    await page.getByRole('button', { name: 'Add User' }).click();
    await page.getByLabel('Username').fill('alice');
    await page.getByLabel('Email').fill('other@example.org');
    await page.getByRole('button', { name: 'Add User' }).nth(1).click();
    await page.getByTestId('form-refusal').getByText('Username already exists', { exact: true }).waitFor();
    assert.deepEqual(alerts, []);
    assert.equal(await page.getByLabel('Email').inputValue(), 'other@example.org');
    assert.equal(await rows.count(), 1);
    assert.equal((await commandValue(suite.backEnd, 'get_users')).length, 1);
  });

  test('a policy from the form is listed with its rule count', async () => {
    const { page, alerts } = await managementPage('Policies');
    await page.getByRole('button', { name: 'Create Policy' }).click();
    await page.getByLabel('Policy Name').fill('MFA Policy');
    await page.getByLabel('Description').fill('Second factor for every admin');
    await page.getByRole('button', { name: 'Create Policy' }).nth(1).click();
    const row = page.locator('[data-testid^="policy-row-"]').filter({ hasText: 'MFA Policy' });
    await row.getByText('Second factor for every admin').waitFor();
    await row.getByText('Rules: 0').waitFor();
    assert.deepEqual(alerts, []);
    const stored = (await commandValue(suite.backEnd, 'get_security_policies')).find((p) => p.name === 'MFA Policy');
    assert.deepEqual(stored.rules, []);
  });

  test('the actions the console cannot carry out are disabled and call nothing', async () => {
    const expectations = [
      ['Instances', 'Remove', 'Not available: the console never removes instances'],
      ['Users', 'Reset Password', 'Not available: console users have no password'],
      ['Users', 'Delete', 'Not available: the console never removes users'],
      ['Policies', 'Disable', 'Not available: policies cannot be switched off'],
    ];
    for (const [tab, name, title] of expectations) {
      const { page } = await managementPage(tab);
      const button = page.getByRole('button', { name, exact: true }).first();
      await button.waitFor();
      assert.equal(await button.isDisabled(), true, name);
      assert.equal(await button.getAttribute('title'), title);
      await page.close();
    }
    assert.ok(requested.includes('get_management_dashboard_data'));
    assert.deepEqual(requested.filter((cmd) => MISSING.includes(cmd)), []);
  });
});
