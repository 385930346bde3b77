// The compliance page in headless Chromium against the real back end: a subject request, breach
// reports (fields that cannot be sent named under them and nothing sent), a hostile title shown as
// text, an owner with a right-to-left override kept to its place, a status change after a
// confirmation, a refused agreement and a PHI asset, each read back from the program.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, commandValue, leftEdgesOf, onPageDialog, openPage, servedProgram, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

describe('the compliance page', () => {
  const suite = servedProgram(binary);

  // The page with its messages recorded and its questions answered with `confirm`.
  async function compliancePage({ confirm = true, tab = null } = {}) {
    const { page } = await openPage(suite.chromium.browser);
    const alerts = [];
    const asked = [];
    onPageDialog(page, async (dialog) => {
      if (dialog.type() === 'confirm') {
        asked.push(dialog.message());
        await (confirm ? dialog.accept() : dialog.dismiss());
        return;
      }
      alerts.push(dialog.message());
      await dialog.accept();
    });
    const search = tab ? `?tab=${tab}` : '';
    await page.goto(`${suite.backEnd.origin}/compliance${search}#token=${suite.backEnd.token}`);
    await booted(page);
    await page.getByTestId('compliance-page').waitFor();
    await page.getByRole('tab', { name: 'Dashboard' }).waitFor();
    return { page, alerts, asked };
  }
  // Every command the page sends from now on.
  function requestsOf(page) {
    const sent = [];
    page.on('request', (request) => {
      const match = /\/ipc\/([^/?]+)/.exec(request.url());
      if (match) sent.push(match[1]);
    });
    return sent;
  }
  const alertSaying = (alerts, text) => until(() => alerts.at(-1) === text, `the alert "${text}"`);

  test('titles the page, and a subject request from the form reaches the back end', async () => {
    const { page, alerts } = await compliancePage();
    assert.equal(await page.title(), 'Compliance - Halvorix Suite');
    await page.getByRole('tab', { name: 'GDPR' }).click();
    await page.getByText('No subject rights requests at this time').waitFor();
    await page.getByRole('button', { name: 'Manage Requests' }).click();
    await page.getByLabel('Subject Email').fill('jane@example.org');
    await page.getByLabel('Request Type').selectOption('Erasure');
    await page.getByRole('button', { name: 'Submit Request' }).click();
    await alertSaying(alerts, 'Data subject request submitted');
    await page.getByTestId('subject-requests').getByText(/jane@example\.org — Erasure — Received/).waitFor();
    const stored = await commandValue(suite.backEnd, 'get_subject_rights_requests');
    assert.deepEqual(stored.map((r) => [r.subject_id, r.request_type]), [['jane@example.org', 'Erasure']]);
  });

  test('an empty breach form and a nameless PHI asset name the field under it and send nothing', async () => {
    const { page, alerts } = await compliancePage();
    const sent = requestsOf(page);
    await page.getByRole('tab', { name: 'Breaches' }).click();
    await page.getByRole('button', { name: 'Report New Breach' }).click();
    await page.getByRole('button', { name: 'Submit Breach Report' }).click();
    await page.getByText('Breach Title: required').waitFor();
    assert.equal(await page.getByLabel('Breach Title').getAttribute('aria-invalid'), 'true');
    await page.getByText('No Breach Incidents').waitFor();

    await page.getByRole('tab', { name: 'HIPAA' }).click();
    await page.getByRole('button', { name: 'Register PHI Asset' }).click();
    await page.getByLabel('Location').fill('eu-1');
    await page.getByLabel('Data Owner').fill('o'.repeat(4097));
    await page.getByRole('button', { name: 'Register Asset' }).click();
    await page.getByText('Asset Name: required').waitFor();
    await page.getByText('Data Owner: at most 4,096 characters').waitFor();
    assert.equal(await page.getByLabel('Location').inputValue(), 'eu-1');
    assert.deepEqual(alerts, []);
    assert.deepEqual(sent.filter((cmd) => cmd === 'report_breach_incident' || cmd === 'register_phi_asset'), []);
    assert.deepEqual(await commandValue(suite.backEnd, 'get_breach_incidents'), []);
    assert.deepEqual((await commandValue(suite.backEnd, 'get_hipaa_compliance_data')).phi_inventory, []);
  });

  test('an emptied Affected Subjects is named in plain words with the form kept; hostile titles are text', async () => {
    const { page, alerts, asked } = await compliancePage({ confirm: false });
    await page.getByRole('tab', { name: 'Breaches' }).click();
    await page.getByRole('button', { name: 'Report New Breach' }).click();
    const title = '<img src=x onerror=window.__owned=1>';
    await page.getByLabel('Breach Title').fill(title);
    await page.getByLabel('Affected Subjects').fill('');
    await page.getByRole('button', { name: 'Submit Breach Report' }).click();
    await page.getByText('Affected Subjects: required').waitFor();
    assert.equal(await page.getByText(/invalid args/).count(), 0);
    assert.deepEqual(alerts, []);
    assert.equal(await page.getByLabel('Breach Title').inputValue(), title);
    assert.deepEqual(await commandValue(suite.backEnd, 'get_breach_incidents'), []);

    await page.getByLabel('Affected Subjects').fill('12');
    await page.getByRole('button', { name: 'Submit Breach Report' }).click();
    await alertSaying(alerts, 'Breach reported successfully');
    const card = page.getByTestId('breach');
    await card.getByText(title, { exact: true }).waitFor();
    await card.getByText('Affected Subjects: 12').waitFor();
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    assert.equal(await card.locator('img').count(), 0);

    // Escalating asks first; declined, nothing changes.
    await card.getByRole('button', { name: 'Escalate' }).click();
    await until(() => asked.length === 1, 'the escalation question');
    assert.match(asked[0], /^Escalate this breach\?/);
    assert.equal((await commandValue(suite.backEnd, 'get_breach_incidents'))[0].severity, 'Medium');

    await card.getByText('Reported: Not yet').waitFor();
    await card.getByRole('button', { name: 'Update Status' }).click();
    await card.getByLabel('Status').selectOption('Resolved');
    await card.getByRole('button', { name: 'Save' }).click();
    await alertSaying(alerts, 'Status updated to Resolved');
    await until(async () => (await card.getByText('Reported: Not yet').count()) === 0, 'a reported date');
    assert.match(await card.getByText(/^Reported: /).textContent(), /^Reported: \S+/);
  });

  test('a 9999-12-31 agreement is refused; a registered PHI asset is listed', async () => {
    const { page, alerts } = await compliancePage();
    await page.getByRole('tab', { name: 'HIPAA' }).click();
    await page.getByRole('button', { name: 'Add BAA' }).click();
    await page.getByLabel('Agreement Name').fill('Cloud');
    await page.getByLabel('Start Date').fill('9999-12-31');
    await page.getByRole('button', { name: 'Add Agreement' }).click();
    await page.getByTestId('agreements').getByTestId('form-refusal').getByText('Start date out of range: 9999-12-31').waitFor();
    assert.equal(await page.getByLabel('Agreement Name').inputValue(), 'Cloud');
    await page.getByText('No business associate agreements').waitFor();

    await page.getByRole('button', { name: 'Register PHI Asset' }).click();
    await page.getByLabel('Asset Name').fill('Patient Records');
    await page.getByLabel('Location').fill('eu-1');
    await page.getByRole('button', { name: 'Register Asset' }).click();
    await alertSaying(alerts, 'PHI asset registered successfully');
    await page.getByTestId('phi-assets').getByText(/Patient Records — ClinicalData — eu-1/).waitFor();
  });

  test('an owner with a right-to-left override mirrors nothing after it on its line', async () => {
    const now = new Date().toISOString();
    await commandValue(suite.backEnd, 'add_data_asset', {
      asset: {
        id: '', name: 'Payroll', category: 'Financial', sensitivity: 'Confidential', location: 'eu-1', owner: '\u202eevil',
        retention_period: '7 years', legal_basis: 'Contract', data_subjects: ['staff'], created_at: now, last_updated: now,
      },
    });
    const { page } = await compliancePage({ tab: 'gdpr' });
    const line = page.getByTestId('asset').filter({ hasText: 'Payroll' }).getByText(/^Owner:/);
    await line.waitFor();
    // Where each word is drawn: an override that leaked would draw the words after it right to left.
    const [owner, location, retention] = await leftEdgesOf(line, ['Owner', 'Location', 'Retention']);
    const left = { owner, location, retention };
    assert.ok(left.owner < left.location && left.location < left.retention, JSON.stringify(left));
  });
});
