// The /agent Copilot page in headless Chromium against the real program, with a scripted stand-in
// for Ollama (named by the provider file) and ElevenLabs, and a keyring of the test's own on a
// private bus.

import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { booted, callFromPage, commandValue, cspViolations, ensureArtifacts, lastAudio, silentMp3, until } from './harness.mjs';
import { keyringUnavailable } from './keyring.mjs';
import { startAssistantStage } from './model_fake.mjs';

const binary = process.env.HALVORIX_BIN;
const unavailable = await keyringUnavailable();
const skip = unavailable ?? false;

const ollamaLine = (content, done = false) => `${JSON.stringify({ model: 'm', message: { role: 'assistant', content }, done })}\n`;
const TAGS = { body: JSON.stringify({ models: [{ name: 'llama3:8b', size: 1 }, { name: 'mistral-large-3:675b', size: 5368709120 }, { name: 'ministral:8b' }] }) };

const text = async (locator) => (await locator.innerText()).replace(/\s+/g, ' ').trim();

describe('the Copilot page', () => {
  let ollama;
  let backEnd;
  let opened;

  async function command(cmd, args = {}) {
    const answer = await callFromPage(opened.page, cmd, args);
    assert.equal(answer.ok, true, `${cmd}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  // A fresh page each time: the same address again would only move within the open one. Its
  // event stream is open before a test sends anything, since an event pushed before the stream
  // connects reaches no page (on a busy machine the stream may come seconds after the page).
  async function openAgent() {
    await opened.page.goto('about:blank');
    const stream = opened.page.waitForResponse((response) => new URL(response.url()).pathname === '/events');
    await opened.page.goto(`${backEnd.origin}/agent#token=${backEnd.token}`);
    await booted(opened.page);
    await opened.page.getByTestId('agent-page').waitFor();
    assert.equal((await stream).status(), 200);
  }

  async function send(message) {
    await opened.page.getByTestId('message-input').fill(message);
    await opened.page.getByTestId('message-input').press('Enter');
  }

  const messages = () => opened.page.getByTestId('message');
  const lastReply = () => opened.page.locator('[data-testid="message"][data-role="assistant"]').last();

  let stage;
  before(async () => {
    if (unavailable) return;
    assert.ok(binary, 'HALVORIX_BIN names the program');
    stage = await startAssistantStage(binary, 'halvorix-agent-page-');
    ({ fake: ollama, backEnd, opened } = stage);
  });
  after(async () => stage?.stop());
  beforeEach(async () => {
    if (unavailable) return;
    await ollama.clear();
    await ollama.script('GET', '/api/tags', [TAGS]);
  });

  test('online, with the family models in the bar; a streamed reply grows in place', { skip }, async () => {
    await openAgent();
    const { page } = opened;
    await until(async () => (await text(page.getByTestId('agent-status'))) === 'Online', 'Online');
    assert.equal(await page.title(), 'Halvorix AI Copilot');
    assert.deepEqual(
      (await page.getByTestId('model-option').allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim()),
      ['Mistral Large (5.0 GB)', 'Ministral (Cloud)'],
    );
    assert.equal(await page.getByTestId('model-option').first().getAttribute('aria-pressed'), 'true');

    await ollama.script('POST', '/api/chat', [
      { content_type: 'application/x-ndjson', steps: [{ send: ollamaLine('Hello') }, { hold: true }, { send: ollamaLine(', **world**') + ollamaLine('', true) }] },
    ]);
    await send('  hi there  ');
    const reply = lastReply();
    await until(async () => (await text(reply.getByTestId('message-content'))) === 'Hello', 'the first piece on the page');
    assert.equal(await reply.getAttribute('data-streaming'), 'true');
    assert.equal(await page.getByTestId('message-input').isDisabled(), true);
    assert.equal(await page.getByTestId('streaming-badge').count(), 1);
    await ollama.release();
    await until(async () => (await reply.getAttribute('data-streaming')) === 'false', 'the end of the stream');
    assert.equal(await text(reply.getByTestId('message-content')), 'Hello, world');
    assert.equal(await reply.locator('strong').innerText(), 'world');
    assert.deepEqual(await messages().evaluateAll((items) => items.map((item) => item.dataset.role)), ['user', 'assistant']);
    assert.equal(await text(messages().first()), 'hi there U');
    const [request] = (await ollama.requests()).filter((r) => r.path === '/api/chat');
    assert.equal(JSON.parse(request.body).model, 'mistral-large-3:675b');
    await page.screenshot({ path: join(ensureArtifacts(), 'agent-stream.png'), fullPage: true });
  });

  test('batch mode, a failed stream shown as one error, and clear', { skip }, async () => {
    await openAgent();
    const { page } = opened;
    await page.getByTestId('agent-status').filter({ hasText: 'Online' }).waitFor();
    await page.getByTestId('toggle-settings').click();
    await page.getByTestId('streaming-switch').click();
    assert.equal(await text(page.getByTestId('mode')), 'Batch mode');
    await ollama.script('POST', '/api/chat', [
      { body: JSON.stringify({ model: 'm', message: { role: 'assistant', content: 'Whole reply' }, done: true }) },
    ]);
    await send('batch please');
    await until(async () => (await messages().count()) === 2, 'the batch reply');
    assert.equal(await text(lastReply().getByTestId('message-content')), 'Whole reply');

    await page.getByTestId('streaming-switch').click();
    await ollama.script('POST', '/api/chat', [
      { content_type: 'application/x-ndjson', steps: [{ send: ollamaLine('partial text') }, { close: true }] },
    ]);
    await send('this one breaks');
    await until(async () => (await messages().count()) === 4 && (await lastReply().getAttribute('data-streaming')) === 'false', 'the error');
    assert.match(await text(lastReply().getByTestId('message-content')), /^Error: Stream error: ./);
    assert.equal(await page.getByText('partial text').count(), 0);

    await page.getByTestId('clear-chat').click();
    await page.getByTestId('empty-chat').waitFor();
    assert.equal(await messages().count(), 0);
    assert.equal(await command('get_agent_session'), null);
  });

  test('the avatar beside a long reply keeps its size, aligned to the reply\'s top', { skip }, async () => {
    await openAgent();
    const { page } = opened;
    await page.getByTestId('agent-status').filter({ hasText: 'Online' }).waitFor();
    const long = Array.from({ length: 30 }, (_, i) => `Paragraph ${i + 1} of a long answer.`).join('\n\n');
    await ollama.script('POST', '/api/chat', [{ content_type: 'application/x-ndjson', steps: [{ send: ollamaLine(long, true) }] }]);
    await send('a long answer, please');
    const reply = lastReply();
    await until(async () => (await reply.getAttribute('data-streaming')) === 'false', 'the reply');
    const boxes = await reply.evaluate((row) => {
      const box = (el) => el.getBoundingClientRect();
      const [avatar, body] = row.children;
      return { row: box(row), avatar: box(avatar), body: box(body), tag: avatar.tagName };
    });
    assert.equal(boxes.tag, 'IMG');
    assert.ok(boxes.body.height > 300, `a reply taller than its avatar: ${boxes.body.height}`);
    assert.equal(boxes.avatar.height, 32);
    assert.equal(boxes.avatar.width, 32);
    assert.equal(boxes.avatar.top, boxes.body.top);
    assert.equal(boxes.avatar.top, boxes.row.top);
  });

  test('what a reply carries stays inert: no image, no script, no navigation', { skip }, async () => {
    await openAgent();
    const { page } = opened;
    await page.getByTestId('agent-status').filter({ hasText: 'Online' }).waitFor();
    const remote = `${ollama.base}/remote.png`;
    const content =
      `<img src="x" onerror="window.__pwned = 1">\n\n![remote](${remote})\n\n` +
      `[run me](javascript:window.__pwned=2) and [docs](${ollama.base}/docs)`;
    await ollama.script('GET', '/docs', [{ content_type: 'text/html', body: '<p>docs</p>' }]);
    await ollama.script('POST', '/api/chat', [{ content_type: 'application/x-ndjson', steps: [{ send: ollamaLine(content, true) }] }]);
    await send('show me');
    const reply = lastReply();
    await until(async () => (await reply.getAttribute('data-streaming')) === 'false', 'the reply');
    assert.equal(await reply.locator('[data-testid="message-content"] img').count(), 0);
    const before = page.url();
    await reply.getByText('run me').click();
    const popup = page.waitForEvent('popup');
    await reply.getByText('docs').click();
    const opener = await popup;
    assert.equal(opener.url(), `${ollama.base}/docs`);
    await opener.close();
    assert.equal(page.url(), before);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    const paths = (await ollama.requests()).map((r) => r.path);
    assert.equal(paths.includes('/remote.png'), false);
    // The sanitiser reads the reply in a document of its own, where Chromium reports the handler as
    // refused by the page's policy: nothing of it runs, and nothing else is refused.
    for (const line of cspViolations(opened.consoleLines)) assert.match(line, /inline event handler .* The action has been blocked\.$/);
  });

  test('the key is stored under the chosen provider only, and a reopened page starts empty', { skip }, async () => {
    await openAgent();
    const { page } = opened;
    await page.getByTestId('agent-status').filter({ hasText: 'Online' }).waitFor();
    await page.getByTestId('toggle-settings').click();
    await page.getByTestId('key-provider-ollama').check();
    await page.getByTestId('key-input').fill('  ollama-only-key  ');
    await page.getByTestId('save-key').click();
    await page.getByTestId('stored-key').waitFor();
    assert.equal(await command('has_ollama_api_key'), true);
    assert.equal(await command('has_mistral_api_key'), false);
    await ollama.script('POST', '/api/chat', [{ content_type: 'application/x-ndjson', steps: [{ send: ollamaLine('keyed', true) }] }]);
    await send('with the key');
    await until(async () => (await lastReply().getAttribute('data-streaming')) === 'false', 'the reply');
    const chat = (await ollama.requests()).find((r) => r.path === '/api/chat');
    assert.equal(chat.header('Authorization'), 'Bearer ollama-only-key');

    await page.getByTestId('delete-key').click();
    await page.getByTestId('key-input').waitFor();
    assert.equal(await command('has_ollama_api_key'), false);
    // Storing and deleting reset the client and the session; one more turn gives it history again.
    await send('once more');
    await until(async () => (await messages().count()) === 4 && (await lastReply().getAttribute('data-streaming')) === 'false', 'the reply');

    await page.getByTestId('sidebar-link-settings').click();
    await page.getByTestId('sidebar-link-agent').click();
    await page.getByTestId('empty-chat').waitFor();
    assert.equal(await messages().count(), 0);
    const session = await command('get_agent_session');
    assert.ok(session.messages.length >= 3, 'the back end keeps its session');
  });

  test('Speak reads a reply aloud without its markup, cut to 2,000 characters; a second press stops it, a short one plays to its end', { skip }, async () => {
    await commandValue(backEnd, 'store_elevenlabs_api_key', { apiKey: 'xi-copilot' });
    await openAgent();
    const { page } = opened;
    await page.getByTestId('agent-status').filter({ hasText: 'Online' }).waitFor();
    const reply = `# Report\n**Bold** \`code\` _lean_ ~gone~ > quoted [link](https://example.test) (aside) ${'é'.repeat(2100)}`;
    await ollama.script('POST', '/api/chat', [{ content_type: 'application/x-ndjson', steps: [{ send: ollamaLine(reply, true) }] }]);
    await send('read to me');
    await until(async () => (await lastReply().getAttribute('data-streaming')) === 'false', 'the reply');

    const speech = '/elevenlabs/v1/text-to-speech/5cVNuMBWdU6DJjJJdH0A';
    const long = silentMp3(30);
    const short = silentMp3(0.5);
    await ollama.script('POST', speech, [long, short].map((mp3) => ({ content_type: 'audio/mpeg', body_base64: mp3.toString('base64') })));
    const speak = lastReply().getByTestId('speak');
    await speak.click();
    await until(async () => (await lastAudio(page))?.currentTime > 0, 'the long reading under way');
    const [request] = (await ollama.requests()).filter((r) => r.path === speech);
    const expected = Array.from(reply.replace(/[#*`_~>[\]()]/g, '')).slice(0, 2000).join('');
    assert.equal(JSON.parse(request.body).text, expected);
    assert.ok(expected.startsWith(' Report\nBold code lean gone  quoted linkhttps://example.test aside éé'), expected.slice(0, 80));
    assert.equal(JSON.parse(request.body).text.length, 2000);
    assert.equal(request.header('xi-api-key'), 'xi-copilot');
    assert.equal((await lastAudio(page)).base64, long.toString('base64'));
    assert.equal(await text(speak), 'Speaking...');

    await speak.click();
    await until(async () => (await text(speak)) === 'Speak', 'the stop');
    assert.equal((await lastAudio(page)).paused, true);

    await speak.click();
    await until(async () => (await lastAudio(page))?.count === 2 && (await lastAudio(page)).ended, 'the short reading to its end');
    await until(async () => (await text(speak)) === 'Speak', 'the button back');
    assert.equal((await lastAudio(page)).base64, short.toString('base64'));
    assert.equal((await lastAudio(page)).type, 'audio/mpeg');
    await commandValue(backEnd, 'delete_elevenlabs_api_key');
  });
});
