// The compliance page in headless Chromium against the real back end: a subject request, breach
// reports (refused ones kept in their form, an empty one naming its missing title), a hostile
// title shown as text, a status change, a refused agreement and a PHI asset, each read back from
// the program.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { booted, commandValue, openPage, servedProgram, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

describe('the compliance page', () => {
  const suite = servedProgram(binary);

  async function compliancePage() {
    const { page } = await openPage(suite.chromium.browser);
    const alerts = [];
    page.on('dialog', async (dialog) => {
      alerts.push(dialog.message());
      await dialog.accept();
    });
    await page.goto(`${suite.backEnd.origin}/compliance#token=${suite.backEnd.token}`);
    await booted(page);
    await page.getByTestId('compliance-page').waitFor();
    await page.getByRole('tab', { name: 'Dashboard' }).waitFor();
    return { page, alerts };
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

  test('an empty breach form and a nameless PHI asset are refused, naming the missing field', async () => {
    const { page, alerts } = await compliancePage();
    await page.getByRole('tab', { name: 'Breaches' }).click();
    await page.getByRole('button', { name: 'Report New Breach' }).click();
    await page.getByRole('button', { name: 'Submit Breach Report' }).click();
    await alertSaying(alerts, 'Failed to report breach: Breach title is required');
    await page.getByLabel('Breach Title').waitFor();
    await page.getByText('No Breach Incidents').waitFor();

    await page.getByRole('tab', { name: 'HIPAA' }).click();
    await page.getByRole('button', { name: 'Register PHI Asset' }).click();
    await page.getByLabel('Location').fill('eu-1');
    await page.getByRole('button', { name: 'Register Asset' }).click();
    await alertSaying(alerts, 'Failed to register PHI asset: Asset name is required');
    assert.equal(await page.getByLabel('Location').inputValue(), 'eu-1');
    assert.equal(alerts.some((text) => /successfully/.test(text)), false, alerts.join(' | '));
    assert.deepEqual(await commandValue(suite.backEnd, 'get_breach_incidents'), []);
    assert.deepEqual((await commandValue(suite.backEnd, 'get_hipaa_compliance_data')).phi_inventory, []);
  });

  test('an emptied Affected Subjects is refused with the form kept; hostile titles are text', async () => {
    const { page, alerts } = await compliancePage();
    await page.getByRole('tab', { name: 'Breaches' }).click();
    await page.getByRole('button', { name: 'Report New Breach' }).click();
    const title = '<img src=x onerror=window.__owned=1>';
    await page.getByLabel('Breach Title').fill(title);
    await page.getByLabel('Affected Subjects').fill('');
    await page.getByRole('button', { name: 'Submit Breach Report' }).click();
    await until(() => alerts.length > 0, 'an alert');
    assert.match(alerts.at(-1), /^Failed to report breach: invalid args `affectedSubjects`/);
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
    await alertSaying(alerts, 'Failed to add BAA: Start date out of range: 9999-12-31');
    await page.getByText('No business associate agreements').waitFor();

    await page.getByRole('button', { name: 'Register PHI Asset' }).click();
    await page.getByLabel('Asset Name').fill('Patient Records');
    await page.getByLabel('Location').fill('eu-1');
    await page.getByRole('button', { name: 'Register Asset' }).click();
    await alertSaying(alerts, 'PHI asset registered successfully');
    await page.getByTestId('phi-assets').getByText(/Patient Records — ClinicalData — eu-1/).waitFor();
  });
});
