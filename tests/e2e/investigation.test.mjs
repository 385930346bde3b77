// The /investigation page in headless Chromium against the real program: the dossier asked of a
// scripted Mistral stand-in (HALVORIX_MISTRAL_API_BASE), the keys in a keyring of the test's own
// on a private bus, and narrate_dossier answered at the bridge with a short silent MP3.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { booted, callFromPage, cspViolations, ensureArtifacts, launchBrowser, openPage, pageProblems, startBackEnd, until, useTheme, watchLoadingIndicators } from './harness.mjs';
import { keyringUnavailable, startKeyring } from './keyring.mjs';
import { providerFolder, startModelFake } from './model_fake.mjs';

const binary = process.env.HALVORIX_BIN;
const unavailable = await keyringUnavailable();
const skip = unavailable ?? false;

const COMPLETIONS = '/v1/chat/completions';
const PNG = Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), Buffer.alloc(32, 7)]);
const completion = (content) => ({ body: JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }) });
const SECRET_KEY = 'mk-investigation-4711';

// Every file under `folder`, as text.
function filesUnder(folder) {
  return readdirSync(folder, { recursive: true })
    .map((name) => join(folder, name))
    .filter((path) => statSync(path).isFile())
    .map((path) => [path, readFileSync(path, 'latin1')]);
}

const text = async (locator) => (await locator.innerText()).replace(/\s+/g, ' ').trim();

const FINDINGS = [
  { category: 'network', title: 'Open RDP <img src=x onerror="window.__pwned=1">', detail: 'Port 3389 listens.', severity: 'critical', confidence: 0.9 },
  { category: 'web', title: 'Odd tab', detail: 'A tab.', severity: 'urgent', confidence: 0.8 },
  { category: 'process', title: 'PowerShell', detail: 'Encoded command.', severity: 'high', confidence: 0.5 },
  { category: 'config', title: 'Firewall off', detail: 'Profile off.', severity: 'medium', confidence: 1 },
];
const NARRATIVE = 'Case closed — **twice**.\n\n<img src=x onerror="window.__pwned=2"><form><input></form>\n\n- first\n- second\n\n[docs](https://example.com/a) and [local](javascript:alert(1))';

// MPEG-1 Layer III frames of silence (128 kbit/s, 44.1 kHz).
function silentMp3(seconds) {
  const frame = Buffer.alloc(417);
  Buffer.from([0xff, 0xfb, 0x90, 0x64]).copy(frame);
  return Buffer.concat(Array.from({ length: Math.ceil((seconds * 44100) / 1152) }, () => frame));
}

describe('the investigation page', () => {
  let work;
  let keyring;
  let mistral;
  let backEnd;
  let chromium;
  let opened;

  async function command(cmd, args = {}) {
    const answer = await callFromPage(opened.page, cmd, args);
    assert.equal(answer.ok, true, `${cmd}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  async function openInvestigation() {
    await opened.page.goto('about:blank');
    const stream = opened.page.waitForResponse((response) => new URL(response.url()).pathname === '/events');
    await opened.page.goto(`${backEnd.origin}/investigation#token=${backEnd.token}`);
    await booted(opened.page);
    await opened.page.getByTestId('investigation-page').waitFor();
    assert.equal((await stream).status(), 200);
  }

  const chooseImage = (buffer = PNG, name = 'evidence.png', mimeType = 'image/png') =>
    opened.page.getByTestId('file-input').setInputFiles({ name, mimeType, buffer });

  async function dropFile(name, type, size) {
    const transfer = await opened.page.evaluateHandle(
      ({ name, type, size }) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(size)], name, { type }));
        return data;
      },
      { name, type, size },
    );
    await opened.page.getByTestId('drop-zone').dispatchEvent('drop', { dataTransfer: transfer });
  }

  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-investigation-e2e-'));
    keyring = await startKeyring(join(work, 'keyring'));
    mistral = await startModelFake();
    const provider = providerFolder(join(work, 'provider'), mistral.base);
    mkdirSync(join(work, 'program'));
    backEnd = await startBackEnd(binary, ['--serve'], {
      root: join(work, 'program'),
      env: { ...keyring.env, HALVORIX_CONFIG_DIR: provider, HALVORIX_MISTRAL_API_BASE: `${mistral.base}/v1` },
    });
    chromium = await launchBrowser();
    opened = await openPage(chromium.browser);
    await watchLoadingIndicators(opened.context);
  });
  after(async () => {
    await opened?.context.close();
    await chromium?.close();
    await backEnd?.stop();
    await mistral?.stop();
    await keyring?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });
  beforeEach(async () => {
    if (unavailable) return;
    await mistral.clear();
  });

  test('without a Mistral key: the hint, a disabled launch; text and too large files load nothing', { skip }, async () => {
    await openInvestigation();
    await command('delete_mistral_api_key').catch(() => {});
    await openInvestigation();
    const { page } = opened;
    assert.equal(await page.title(), 'Investigation Dossier - Halvorix Suite');
    await dropFile('notes.txt', 'text/plain', 10);
    assert.equal(await page.getByTestId('evidence-preview').count(), 0);
    await dropFile('huge.png', 'image/png', 5 * 1024 * 1024 + 1);
    assert.equal(
      await text(page.getByTestId('error-notice')),
      'Investigation Error Image too large: 5242881 bytes; the limit is 5242880 bytes (5 MiB)',
    );
    assert.equal(await page.getByTestId('evidence-preview').count(), 0);
    await dropFile('evidence.png', 'image/png', 64);
    await page.getByTestId('evidence-preview').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Launch Investigation' }).isDisabled(), true);
    assert.equal(await text(page.getByTestId('mistral-key-hint')), 'Mistral API key required — add it in the Copilot settings');
    assert.equal((await mistral.requests()).length, 0);
  });

  test('a dossier: progress while held, then the case file, findings as text and a sanitised briefing', { skip }, async () => {
    await openInvestigation();
    await command('store_mistral_api_key', { apiKey: SECRET_KEY });
    await openInvestigation();
    const { page } = opened;
    await mistral.script('POST', COMPLETIONS, [
      { ...completion(JSON.stringify(FINDINGS)), hold_before_status: true },
      completion(NARRATIVE),
    ]);
    await chooseImage();
    await page.getByTestId('evidence-preview').waitFor();
    await page.getByRole('button', { name: 'Launch Investigation' }).click();
    await page.getByTestId('progress-view').waitFor();
    await until(async () => (await mistral.holds()) === 1, 'the vision model asked');
    await until(async () => (await text(page.getByTestId('stage-message'))) === 'Pixtral is examining the evidence...', 'the analyzing stage');
    assert.equal(await text(page.getByTestId('stage-detail')), 'Pixtral is examining every pixel for security-relevant evidence');
    await mistral.release();
    await page.getByTestId('dossier-view').waitFor();

    const [vision] = await mistral.requests();
    const body = JSON.parse(vision.body);
    assert.equal(body.messages[0].content[1].image_url.url, `data:image/png;base64,${PNG.toString('base64')}`);
    assert.ok(body.messages[0].content[0].text.includes('\nContext: General security investigation\n'));

    assert.equal(await page.getByTestId('classification').innerText(), 'T O P   S E C R E T', 'the words stay apart');
    assert.match(await text(page.getByTestId('case-id')), /^CASE HLX-\d{8}-\d{6}$/);
    assert.equal(await text(page.getByTestId('risk-level')), 'CRITICAL');
    assert.equal(await text(page.getByTestId('risk-words')), 'Immediate action required');
    assert.equal(await page.getByTestId('risk-icon-critical').count(), 1);
    assert.equal(await text(page.getByTestId('findings-count')), '4');
    assert.equal(await text(page.getByTestId('severity-counts')), '1 CRIT 1 HIGH 1 MED');
    await page.getByTestId('exhibit-a').waitFor();

    const findings = page.getByTestId('finding');
    assert.equal(await findings.count(), 4);
    assert.equal(await text(findings.nth(0).getByTestId('finding-title')), FINDINGS[0].title);
    assert.deepEqual(await page.getByTestId('finding-category').allInnerTexts(), ['Network', 'Info', 'Process', 'Config']);
    assert.deepEqual(await page.getByTestId('finding-severity').allInnerTexts(), ['CRITICAL', 'URGENT', 'HIGH', 'MEDIUM']);
    assert.deepEqual(await page.getByTestId('confidence-text').allInnerTexts(), ['90% confidence', '80% confidence', '50% confidence', '100% confidence']);
    const colours = await page.getByTestId('confidence-bar').evaluateAll((bars) => bars.map((bar) => getComputedStyle(bar).backgroundColor));
    assert.equal(colours[0], colours[3], 'above 0.8 is red');
    assert.notEqual(colours[1], colours[0]);
    assert.notEqual(colours[2], colours[1]);
    const widths = await page.getByTestId('confidence-bar').evaluateAll((bars) => bars.map((bar) => bar.style.width));
    assert.deepEqual(widths, ['90%', '80%', '50%', '100%']);

    const narrative = page.getByTestId('narrative');
    assert.equal(await narrative.locator('strong').innerText(), 'twice');
    assert.equal(await narrative.locator('li').count(), 2);
    assert.equal(await narrative.locator('img, form, input').count(), 0);
    assert.ok((await narrative.innerText()).includes('<img src=x onerror="window.__pwned=2"><form><input></form>'), 'the markup shown as text');
    assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
    const popups = [];
    page.context().on('page', (popup) => popups.push(popup));
    await narrative.getByText('local').click();
    assert.equal(new URL(page.url()).pathname, '/investigation');
    assert.equal(
      await text(page.getByTestId('dossier-footer')),
      '4 findings extracted. 1 critical, 1 high severity. • Subject: General security investigation',
    );
    // The handler in the model's text never reaches the page, so the policy has nothing to refuse.
    assert.deepEqual(cspViolations(opened.consoleLines), []);
    assert.deepEqual(opened.consoleLines.filter((line) => line.startsWith('pageerror')), []);
    await page.screenshot({ path: join(ensureArtifacts(), 'investigation-dossier.png'), fullPage: true });
    // The dossier, which no route check reaches, is clean in both themes too.
    assert.deepEqual(await pageProblems(page), []);
    await useTheme(page, 'light');
    assert.deepEqual(await pageProblems(page, { rules: ['color-contrast'] }), []);
    await useTheme(page, 'dark');

    // Neither the program's output nor any file it keeps holds the case, the image or the key.
    const caseId = (await text(page.getByTestId('case-id'))).slice('CASE '.length);
    assert.equal(vision.header('Authorization'), `Bearer ${SECRET_KEY}`);
    const secrets = [caseId, PNG.toString('base64'), SECRET_KEY];
    const kept = filesUnder(join(work, 'program'));
    assert.ok(kept.length > 0, 'the program keeps its files there');
    for (const [where, content] of [['output', backEnd.stdout() + backEnd.stderr()], ...kept]) {
      for (const secret of secrets) assert.ok(!content.includes(secret), `${where} holds ${secret.slice(0, 12)}`);
    }

    await page.getByRole('button', { name: 'New Investigation' }).click();
    await page.getByTestId('upload-view').waitFor();
    assert.equal(await page.getByTestId('evidence-preview').count(), 0);
  });

  test('a refused investigation keeps the image and the context', { skip }, async () => {
    await command('store_mistral_api_key', { apiKey: 'mk' });
    await openInvestigation();
    const { page } = opened;
    await mistral.script('POST', COMPLETIONS, [{ status: 401, content_type: 'text/plain', body: 'bad key' }]);
    await chooseImage(Buffer.from('ffd8ffe000104a464946', 'hex'), 'photo.jpg', 'image/jpeg');
    await page.getByPlaceholder('e.g., Suspicious activity on endpoint DESK-042, potential lateral movement').fill('DESK-042');
    await page.getByRole('button', { name: 'Launch Investigation' }).click();
    await page.getByTestId('error-notice').waitFor();
    assert.equal(await text(page.getByTestId('error-notice')), 'Investigation Error Pixtral error (401 Unauthorized): bad key');
    await page.getByTestId('evidence-preview').waitFor();
    assert.equal(await page.getByPlaceholder(/DESK-042/).inputValue(), 'DESK-042');
    const [request] = await mistral.requests();
    assert.ok(JSON.parse(request.body).messages[0].content[1].image_url.url.startsWith('data:image/jpeg;base64,'));
  });

  test('narration: the key form, the player with m:ss, pause, and a failure that keeps the dossier', { skip }, async () => {
    await command('store_mistral_api_key', { apiKey: 'mk' });
    await command('delete_elevenlabs_api_key').catch(() => {});
    await openInvestigation();
    const { page } = opened;
    const narrations = [];
    let failNext = false;
    await page.route('**/ipc/narrate_dossier', async (route) => {
      narrations.push(JSON.parse(route.request().postData() ?? '{}'));
      if (failNext) return route.fulfill({ status: 422, contentType: 'application/json', body: JSON.stringify('ElevenLabs error (500 Internal Server Error): down') });
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(silentMp3(4).toString('base64')) });
    });
    await mistral.script('POST', COMPLETIONS, [completion('[]'), completion('Quiet case.')]);
    await chooseImage();
    await page.getByRole('button', { name: 'Launch Investigation' }).click();
    await page.getByTestId('dossier-view').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Brief Me' }).isDisabled(), true);
    assert.equal(await text(page.getByTestId('risk-level')), 'LOW');
    assert.equal(await page.getByTestId('risk-icon-calm').count(), 1);

    await page.getByRole('button', { name: 'Add Voice Key' }).click();
    await page.getByPlaceholder('Enter your ElevenLabs API key').fill('  el-key  ');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByTestId('voice-active').waitFor();
    assert.equal(await page.getByTestId('voice-key-form').count(), 0);

    await page.getByRole('button', { name: 'Read Aloud' }).click();
    await page.getByRole('button', { name: 'Pause' }).waitFor();
    assert.deepEqual(narrations.at(-1), { text: 'Quiet case.', voiceId: null });
    await until(async () => /^0:0\d \/ 0:0[45]$/.test(await text(page.getByTestId('voice-time'))), 'the times as m:ss');
    await page.getByRole('button', { name: 'Pause' }).click();
    await page.getByRole('button', { name: 'Brief Me' }).waitFor();

    failNext = true;
    await page.getByRole('button', { name: 'Brief Me' }).click();
    await page.getByTestId('error-notice').waitFor();
    assert.equal(await text(page.getByTestId('error-notice')), 'Investigation Error ElevenLabs error (500 Internal Server Error): down');
    await page.getByTestId('dossier-view').waitFor();
    assert.deepEqual(opened.consoleLines.filter((line) => line.startsWith('pageerror')), []);
    assert.deepEqual(cspViolations(opened.consoleLines), []);
  });

  test('the clipboard: refused for three seconds, then an image pasted', { skip }, async () => {
    await openInvestigation();
    const { page } = opened;
    await page.evaluate(() => {
      navigator.clipboard.read = async () => {
        throw new DOMException('denied', 'NotAllowedError');
      };
    });
    await page.locator('button', { hasText: 'Paste from Clipboard' }).click();
    assert.equal(await text(page.getByTestId('error-notice')), 'Investigation Error No image found on clipboard');
    assert.equal(await page.getByTestId('evidence-preview').count(), 0, 'the button does not open the chooser');
    await page.getByTestId('error-notice').waitFor({ state: 'detached', timeout: 10_000 });
    await page.evaluate((bytes) => {
      const blob = new Blob([new Uint8Array(bytes)], { type: 'image/png' });
      navigator.clipboard.read = async () => [new ClipboardItem({ 'image/png': blob })];
    }, [...PNG]);
    await page.locator('button', { hasText: 'Paste from Clipboard' }).click();
    await page.getByTestId('evidence-preview').waitFor();
  });
});
