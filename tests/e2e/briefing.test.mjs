// The dashboard's briefing card and the settings page's ElevenLabs key in headless Chromium
// against the real program, with one scripted stand-in for Ollama (named by the provider file)
// and ElevenLabs (HALVORIX_ELEVENLABS_API_BASE) and a keyring of the test's own on a private bus.

import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { booted, callCommand as call, cspViolations, ensureArtifacts, lastAudio, silentMp3, until } from './harness.mjs';
import { keyringUnavailable } from './keyring.mjs';
import { startAssistantStage } from './model_fake.mjs';

const binary = process.env.HALVORIX_BIN;
const unavailable = await keyringUnavailable();
const skip = unavailable ?? false;

const SPEECH = '/elevenlabs/v1/text-to-speech/5cVNuMBWdU6DJjJJdH0A';
const HINT = 'Add an API key (Mistral or Ollama) in Copilot settings first';
const NARRATIVE = '<img src="x" onerror="window.__pwned = 1"> The night is quiet, operator.';

const briefingReply = (fields) => ({
  body: JSON.stringify({ model: 'm', message: { role: 'assistant', content: JSON.stringify(fields) }, done: true }),
});
const text = async (locator) => (await locator.innerText()).replace(/\s+/g, ' ').trim();

describe('the dashboard briefing card', () => {
  let fake;
  let backEnd;
  let opened;

  async function openAt(path) {
    await opened.page.goto('about:blank');
    await opened.page.goto(`${backEnd.origin}${path}#token=${backEnd.token}`);
    await booted(opened.page);
  }
  // A dashboard showing a briefing with the narrative above, mood "alert".
  async function briefed() {
    await fake.script('POST', '/api/chat', [briefingReply({ headline: 'Night <b>watch</b>', mood: 'alert', narrative: NARRATIVE })]);
    await openAt('/');
    await opened.page.getByTestId('briefing-brief-me').click();
    await opened.page.getByTestId('briefing-headline').waitFor();
  }

  let stage;
  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    stage = await startAssistantStage(binary, 'halvorix-briefing-page-');
    ({ fake, backEnd, opened } = stage);
  });
  after(async () => stage?.stop());
  beforeEach(async () => {
    if (unavailable) return;
    await fake.clear();
  });

  test('without model keys the hint and an enabled Brief Me; a narrative of markup shows as text, amber for "alert"; no Read aloud without a voice key', { skip }, async () => {
    for (const service of ['mistral', 'ollama', 'elevenlabs']) await call(backEnd, `delete_${service}_api_key`);
    await openAt('/');
    const { page } = opened;
    assert.equal(await text(page.getByTestId('briefing-key-hint')), HINT);
    assert.equal(await page.getByTestId('briefing-brief-me').isEnabled(), true);

    await briefed();
    assert.equal(await page.getByTestId('briefing-headline').innerText(), 'Night <b>watch</b>');
    assert.equal(await page.getByTestId('briefing-narrative').innerText(), NARRATIVE);
    assert.equal(await page.getByTestId('briefing-card').locator('img, b').count(), 0);
    assert.equal(await page.getByTestId('briefing-mood').getAttribute('data-tone'), 'alert');
    assert.match(await page.getByTestId('briefing-mood').getAttribute('class'), /text-amber-/);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.getByTestId('briefing-narrate').count(), 0);
  });

  test('a key typed with blanks on /settings reaches the speech service trimmed, and Read aloud plays exactly the served MP3', { skip }, async () => {
    await openAt('/settings');
    const { page } = opened;
    await page.getByTestId('key-input-elevenlabs').fill('  xi-page-key  ');
    await page.getByTestId('key-save-elevenlabs').click();
    await page.getByText('ElevenLabs API key saved securely.').waitFor();

    const mp3 = silentMp3(1);
    await fake.script('POST', SPEECH, [{ content_type: 'audio/mpeg', body_base64: mp3.toString('base64') }]);
    await briefed();
    const narrate = page.getByTestId('briefing-narrate');
    assert.equal(await text(narrate), 'Read aloud');
    await narrate.click();
    await narrate.getByText('Playing...').waitFor();
    const played = await lastAudio(page);
    assert.equal(played.type, 'audio/mpeg');
    assert.equal(played.base64, mp3.toString('base64'));
    const [request] = (await fake.requests()).filter((r) => r.path === SPEECH);
    assert.equal(request.header('xi-api-key'), 'xi-page-key');
    assert.equal(JSON.parse(request.body).text, NARRATIVE);
    await until(async () => (await text(narrate)) === 'Read aloud', 'the end of playback');
    assert.equal((await lastAudio(page)).ended, true);
    assert.deepEqual(cspViolations(opened.consoleLines), []);
    await page.screenshot({ path: join(ensureArtifacts(), 'briefing-read-aloud.png') });
  });

  test('a refused narration shows the service\'s words; a failed New briefing drops the old one', { skip }, async () => {
    const { page } = opened;
    await fake.script('POST', SPEECH, [{ status: 401, body: '{"detail":"invalid_api_key"}' }]);
    await briefed();
    await page.getByTestId('briefing-narrate').click();
    await until(async () => (await page.getByTestId('briefing-error').count()) === 1, 'the error');
    assert.equal(
      await page.getByTestId('briefing-error').innerText(),
      'Voice narration failed: ElevenLabs error (401 Unauthorized): {"detail":"invalid_api_key"}',
    );

    await fake.script('POST', '/api/chat', [{ status: 404, content_type: 'text/plain', body: 'model not found' }]);
    await page.getByTestId('briefing-new').click();
    await until(async () => (await page.getByTestId('briefing-headline').count()) === 0, 'the old briefing gone');
    assert.equal(await page.getByTestId('briefing-error').innerText(), 'Chat failed (404 Not Found): model not found');
    assert.match(await text(page.getByTestId('briefing-card')), /^HALVO Intelligence Briefing/);
    assert.equal(await page.getByTestId('briefing-brief-me').isEnabled(), true);
  });
});
