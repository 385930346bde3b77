// Starts a real back end in bridge mode and a headless Chromium for one test file.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const SERVING = /Halvorix Suite is serving on (http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+))/;

export const artifacts = process.env.HALVORIX_ARTIFACTS ?? join(process.cwd(), 'test-artifacts');

// Hang detectors only: the suites run beside each other and the sanitizer builds on a machine of
// two cores, so what must happen "at once" gets this long before a test gives up on it.
export const WAIT_MS = 60_000;

// Every variable through which the program finds a folder it may write to, and where it points
// inside a private root: app data, home and profile, the temporary folders and the XDG folders.
const PRIVATE_FOLDERS = {
  APPDATA: 'appdata',
  LOCALAPPDATA: 'local',
  HOME: '.',
  USERPROFILE: '.',
  TEMP: 'temp',
  TMP: 'temp',
  TMPDIR: 'temp',
  XDG_CONFIG_HOME: 'config',
  XDG_DATA_HOME: 'data',
  XDG_CACHE_HOME: 'cache',
};

function privateEnvironment(root) {
  const env = {};
  for (const [name, folder] of Object.entries(PRIVATE_FOLDERS)) {
    env[name] = join(root, folder);
    mkdirSync(env[name], { recursive: true });
  }
  return env;
}

// No session bus unless a test brings its own, so that no test ever reaches the keyring of the
// user running the tests.
function withoutSessionBus(folder) {
  const run = join(folder, 'run');
  mkdirSync(run, { recursive: true });
  return { DBUS_SESSION_BUS_ADDRESS: '', XDG_RUNTIME_DIR: run };
}

// Runs `binary args` until it prints its serving line, with a fresh APPDATA and HOME that stop()
// removes. With `root` (a folder the caller made and removes) every folder the program may write
// to lies inside that one folder instead; `cwd` is its working folder; `env` adds or overrides
// variables (a private keyring's bus, say). stop() answers how it ended: { code, signal }.
export async function startBackEnd(binary, args = [], { root, cwd, env: extra = {} } = {}) {
  const home = root ?? mkdtempSync(join(tmpdir(), 'halvorix-e2e-'));
  const env = root ? privateEnvironment(root) : { APPDATA: join(home, 'appdata'), HOME: home };
  const child = spawn(binary, args, {
    cwd,
    env: { ...process.env, ...env, ...withoutSessionBus(home), ...extra, DISPLAY: '' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.stdout.on('data', (chunk) => (stdout += chunk));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no serving line; stderr: ' + stderr)), WAIT_MS);
    child.stdout.on('data', () => {
      const match = SERVING.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve({ url: match[1], port: Number(match[2]), token: match[3] });
      }
    });
    child.on('exit', (code) => reject(new Error(`exited with ${code}; stderr: ${stderr}`)));
  });
  return {
    ...url,
    origin: `http://127.0.0.1:${url.port}`,
    pid: child.pid,
    env,
    stdout: () => stdout,
    stderr: () => stderr,
    alive: () => child.exitCode === null && child.signalCode === null,
    async stop() {
      child.kill('SIGTERM');
      const ended = await exited;
      if (!root) rmSync(home, { recursive: true, force: true });
      return ended;
    },
  };
}

// Playwright gives the browser a fresh, empty profile of its own.
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  return {
    browser,
    async close() {
      await browser.close();
    },
  };
}

// One Chromium for every test of a suite file, launched before its first test and closed after
// its last; `.browser` is there once the tests run. Called at the top of the file.
export function sharedBrowser() {
  let chromium = null;
  before(async () => {
    chromium = await launchBrowser();
  });
  after(async () => chromium?.close());
  return {
    get browser() {
      return chromium.browser;
    },
  };
}

// The program serving with fresh folders for every test of a suite: started before its first test
// and stopped after its last; `.backEnd` is there once the tests run. Called at the top of the suite.
export function servedBackEnd(binary) {
  const suite = { backEnd: null };
  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    suite.backEnd = await startBackEnd(binary, ['--serve']);
  });
  after(async () => {
    await suite.backEnd?.stop();
  });
  return suite;
}

// The program serving with fresh folders, and one Chromium, for every test of a suite: started
// before its first test and stopped after its last; `.backEnd` and `.chromium` are there once the
// tests run. Called at the top of the suite.
export function servedProgram(binary) {
  const suite = { backEnd: null, chromium: null };
  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    suite.backEnd = await startBackEnd(binary, ['--serve']);
    suite.chromium = await launchBrowser();
  });
  after(async () => {
    await suite.chromium?.close();
    await suite.backEnd?.stop();
  });
  return suite;
}

// A page that records console lines and policy violations.
export async function openPage(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  context.setDefaultTimeout(WAIT_MS);
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));
  return { page, context, consoleLines };
}

export function cspViolations(lines) {
  return lines.filter((line) => /Content Security Policy/i.test(line));
}

// Calls a back-end command from inside the page through the shell's channel object, with the
// one-shot callbacks a page registers.
export function callFromPage(page, cmd, args = {}) {
  return page.evaluate(
    ({ cmd, args }) =>
      new Promise((resolve) => {
        const ipc = window.__HALVORIX_IPC__;
        if (!ipc) return resolve({ ok: false, value: 'no channel' });
        const ids = crypto.getRandomValues(new Uint32Array(2));
        const [ok, fail] = [`_${ids[0]}`, `_${ids[1]}`];
        window[ok] = (value) => { delete window[ok]; delete window[fail]; resolve({ ok: true, value }); };
        window[fail] = (value) => { delete window[ok]; delete window[fail]; resolve({ ok: false, value }); };
        ipc.postMessage({ cmd, callback: ids[0], error: ids[1], ...args });
      }),
    { cmd, args },
  );
}

export function ensureArtifacts() {
  mkdirSync(artifacts, { recursive: true });
  return artifacts;
}

// The layout has mounted and the splash has given way to the page.
export async function booted(page) {
  await page.getByTestId('sidebar').waitFor();
  await page.getByTestId('splash').waitFor({ state: 'detached' });
}

// A command called over the bridge from outside any page: { ok, value }. The bridge answers a
// command with 200 or 422; anything else fails the test.
export async function callCommand(backEnd, cmd, args = {}) {
  const response = await fetch(`${backEnd.origin}/ipc/${cmd}`, {
    method: 'POST',
    headers: { 'X-Halvorix-Token': backEnd.token, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  assert.ok([200, 422].includes(response.status), `${cmd}: HTTP ${response.status}`);
  return { ok: response.status === 200, value: await response.json() };
}

// The value of a command that must succeed.
export async function commandValue(backEnd, cmd, args = {}) {
  const answer = await callCommand(backEnd, cmd, args);
  assert.equal(answer.ok, true, `${cmd}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// The failure text of a command that must fail.
export async function commandFailure(backEnd, cmd, args = {}) {
  const answer = await callCommand(backEnd, cmd, args);
  assert.equal(answer.ok, false, `${cmd} answered ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Every event the bridge pushes from the moment it is opened.
export async function openEvents(backEnd) {
  const controller = new AbortController();
  const response = await fetch(`${backEnd.origin}/events?token=${backEnd.token}`, { signal: controller.signal });
  assert.equal(response.status, 200);
  const received = [];
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  (async () => {
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        buffer += decoder.decode(value, { stream: true });
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const data = block.split('\n').find((line) => line.startsWith('data: '));
          if (data) received.push(JSON.parse(data.slice(6)));
        }
      }
    } catch {
      // closed by the test
    }
  })();
  return {
    all: () => received.map(({ event, payload }) => [event, payload]),
    clear: () => received.splice(0),
    close: () => controller.abort(),
  };
}

// Waits until `check` (sync or async) answers true, asking every 20 ms; fails after `limitMs`.
export async function until(check, what, limitMs = WAIT_MS) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`never happened: ${what}`);
}

// MPEG-1 Layer III frames of silence (128 kbit/s, 44.1 kHz): a header and an all-zero body each.
export function silentMp3(seconds) {
  const frame = Buffer.alloc(417);
  Buffer.from([0xff, 0xfb, 0x90, 0x64]).copy(frame);
  return Buffer.concat(Array.from({ length: Math.ceil((seconds * 44100) / 1152) }, () => frame));
}

// Makes every page of `context` record the blobs it makes object URLs of and the audio elements
// it makes, so that a test can tell what plays; lastAudio(page) reads them.
export async function recordPlayback(context) {
  await context.addInitScript(() => {
    const blobs = (window.__objectUrls = []);
    const create = URL.createObjectURL.bind(URL);
    URL.createObjectURL = (blob) => {
      const url = create(blob);
      blobs.push({ url, blob });
      return url;
    };
    const audios = (window.__audios = []);
    const NativeAudio = window.Audio;
    window.Audio = function Audio(src) {
      const element = new NativeAudio(src);
      audios.push(element);
      return element;
    };
  });
}

// The newest audio element of the page: the type and bytes (Base64) of the blob it plays, and
// how far it has played; null when none was made.
export function lastAudio(page) {
  return page.evaluate(async () => {
    const audio = window.__audios.at(-1);
    if (!audio) return null;
    const made = window.__objectUrls.find(({ url }) => url === audio.src);
    let binary = '';
    if (made) for (const byte of new Uint8Array(await made.blob.arrayBuffer())) binary += String.fromCharCode(byte);
    return {
      count: window.__audios.length,
      type: made?.blob.type ?? null,
      base64: btoa(binary),
      paused: audio.paused,
      ended: audio.ended,
      currentTime: audio.currentTime,
    };
  });
}

// A loopback port where nothing listens: bound for a moment, then closed.
export async function closedPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Listens on 127.0.0.1:port, a port a test may need by its number (the program treats it specially).
// A test beside this one may hold it for a while, so a port in use is tried again until
// `limitMs`; then the error is thrown.
export async function listenOnLoopback(server, port, limitMs = WAIT_MS) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    try {
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
          server.off('error', reject);
          resolve();
        });
      });
      return server;
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || Date.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// The page's own dialog (its questions and messages), seen as Playwright shows a browser dialog:
// type() is 'confirm', 'prompt' (a question with fields) or 'alert' (a message with one button);
// message() the title, then the message or the first field's label on the next line. `shown` is
// read in one step, number and all: a dialog answered meanwhile cannot leave a reader waiting for it.
async function pageDialog(page, shown) {
  const described = await shown.evaluate((box) => ({
    question: box.dataset.question,
    kind: box.dataset.kind,
    title: box.querySelector('[data-testid="dialog-title"]')?.textContent.trim() ?? '',
    message: box.querySelector('[data-testid="dialog-message"]')?.textContent.trim() ?? '',
    field: box.querySelector('label')?.firstChild?.textContent.trim() ?? '',
    value: box.querySelector('[data-testid="dialog-field"]')?.value ?? '',
  }), undefined, { timeout: 0 });
  const dialog = page.locator(`[data-testid="dialog"][data-question="${described.question}"]`);
  const type = { confirm: 'confirm', tell: 'alert', text: 'prompt', passwords: 'prompt' }[described.kind];
  const second = described.kind === 'text' ? described.field : described.message;
  const closed = () => dialog.waitFor({ state: 'detached' });
  return {
    question: described.question,
    kind: described.kind,
    type: () => type,
    title: () => described.title,
    message: () => (second ? `${described.title}\n${second}` : described.title),
    defaultValue: () => described.value,
    async accept(text) {
      if (text !== undefined) await dialog.getByTestId('dialog-field').fill(text);
      await dialog.getByTestId('dialog-accept').click();
      await closed();
    },
    async dismiss() {
      const cancel = dialog.getByTestId('dialog-cancel');
      await ((await cancel.count()) ? cancel : dialog.getByTestId('dialog-accept')).click();
      await closed();
    },
  };
}

// Calls `handler` with each dialog the page opens, as page.on('dialog') does for the browser's
// own; answer it with accept(text?) or dismiss(). Stops with the page.
export function onPageDialog(page, handler) {
  (async () => {
    // Questions are numbered, so one that replaces another at once is still seen as new.
    let answered = 0;
    while (!page.isClosed()) {
      try {
        const dialog = await pageDialog(page, page.locator(`[data-testid="dialog"]:not([data-question="${answered}"])`));
        answered = dialog.question;
        await handler(dialog);
      } catch (error) {
        // A dialog that closed while it was being read is simply gone; the next one is answered.
        if (!page.isClosed()) console.error('page dialog handler:', error.message);
      }
    }
  })();
}

// The page's dialog now open, to answer by hand.
export async function openDialogOf(page) {
  const dialog = page.getByTestId('dialog');
  await dialog.waitFor();
  return pageDialog(page, dialog);
}

const AXE_SOURCE = join(dirname(fileURLToPath(import.meta.url)), 'node_modules', 'axe-core', 'axe.min.js');

// Emoji drawn as pictures: they need a colour-emoji font, and without one they are empty boxes.
const EMOJI = /\p{Emoji_Presentation}|\p{Extended_Pictographic}\uFE0F|\p{Regional_Indicator}/u;

// Records every spinning element the page adds whose box is empty a frame later: a loading
// indicator that paints nothing. Call before the page loads (an init script of its context).
export async function watchLoadingIndicators(context) {
  await context.addInitScript(() => {
    const sizeless = (window.__sizelessIndicators = []);
    const check = (element) =>
      requestAnimationFrame(() => {
        if (!element.isConnected) return;
        const box = element.getBoundingClientRect();
        // An indicator inside something not shown is not drawn at all; one shown must have a size.
        if (element.checkVisibility() && (box.width < 4 || box.height < 4)) sizeless.push(element.outerHTML.slice(0, 160));
      });
    new MutationObserver((changes) => {
      for (const change of changes)
        for (const node of change.addedNodes) {
          if (!(node instanceof Element)) continue;
          for (const element of [node, ...node.querySelectorAll('*')])
            if (element.matches('.animate-spin, [role="status"][data-spinner], [aria-busy="true"]')) check(element);
        }
    }).observe(document, { childList: true, subtree: true });
  });
}

// Resolves once the page has drawn the change just made and every transition or animation with an
// end has run (a spinner's endless turn is not waited for): a fixed wait was too short on a loaded
// machine, and checks read the old look.
export function changesDrawn(page) {
  return page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const ending = document.getAnimations().filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(ending.map((animation) => animation.finished.catch(() => {})));
  });
}

// What the theme store's switch does: the colours follow the class on the root element.
export async function useTheme(page, theme) {
  await page.evaluate((chosen) => {
    document.documentElement.classList.toggle('dark', chosen === 'dark');
    document.documentElement.classList.toggle('light', chosen === 'light');
  }, theme);
  await changesDrawn(page);
}

// What makes the page look or read unfinished, as texts; empty when nothing does. `rules` limits
// axe-core to some rules (all when absent).
export async function pageProblems(page, { rules } = {}) {
  // Evaluated through the debugging protocol: the page's script policy admits no injected script tag.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(readFileSync(AXE_SOURCE, 'utf8'));
  const axeResult = await page.evaluate(
    (only) => axe.run(document, { resultTypes: ['violations'], ...(only ? { runOnly: { type: 'rule', values: only } } : {}) }),
    rules ?? null,
  );
  const problems = axeResult.violations
    .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
    .flatMap((violation) => violation.nodes.map((node) => `axe ${violation.id}: ${node.target.join(' ')} — ${node.failureSummary?.split('\n')[1]?.trim() ?? violation.help}`));
  if (rules) return problems;
  const drawn = await page.evaluate((emojiSource) => {
    const found = [];
    const emoji = new RegExp(emojiSource, 'u');
    const visible = (element) => {
      const box = element.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility !== 'hidden';
    };
    const describe = (element) => `${element.tagName.toLowerCase()}${element.dataset.testid ? `[${element.dataset.testid}]` : ''} "${element.textContent.trim().slice(0, 40)}"`;
    for (const control of document.querySelectorAll('button:not([role="switch"]), [role="tab"], [role="button"]')) {
      if (!visible(control)) continue;
      const style = getComputedStyle(control);
      const background = !/rgba\(.*,\s*0\)$|transparent/.test(style.backgroundColor);
      const border = ['Top', 'Right', 'Bottom', 'Left'].some((side) => parseFloat(style[`border${side}Width`]) > 0 && !/rgba\(.*,\s*0\)$|transparent/.test(style[`border${side}Color`]));
      const padding = ['Top', 'Right', 'Bottom', 'Left'].some((side) => parseFloat(style[`padding${side}`]) > 0);
      if (!background && !border && !padding) found.push(`unstyled control: ${describe(control)}`);
    }
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (emoji.test(node.textContent) && node.parentElement && visible(node.parentElement)) found.push(`emoji: "${node.textContent.trim().slice(0, 40)}" in ${describe(node.parentElement)}`);
    }
    found.push(...window.__sizelessIndicators.map((html) => `loading indicator without size: ${html}`));
    window.__sizelessIndicators.length = 0;
    return found;
  }, EMOJI.source);
  return [...problems, ...drawn];
}

// Controls of the main area cut off by a box that clips them, or drawn over a neighbour, and a
// main area that scrolls sideways: what a small window must not show.
export function layoutProblems(page) {
  return page.evaluate(() => {
    const found = [];
    const main = document.querySelector('[data-testid="main-area"]');
    if (main.scrollWidth > main.clientWidth + 1) found.push(`the page scrolls sideways: ${main.scrollWidth} px in ${main.clientWidth} px`);
    const describe = (element) => `${element.tagName.toLowerCase()}${element.dataset.testid ? `[${element.dataset.testid}]` : ''} "${(element.textContent || element.getAttribute('aria-label') || '').trim().slice(0, 30)}"`;
    const controls = [...main.querySelectorAll('button, a[href], input, select, textarea, [role="tab"]')].filter((control) => {
      const box = control.getBoundingClientRect();
      const style = getComputedStyle(control);
      return box.width > 2 && box.height > 2 && style.visibility !== 'hidden' && style.opacity !== '0' && !control.closest('[data-testid="dialog-backdrop"]');
    });
    const boxes = controls.map((control) => control.getBoundingClientRect());
    controls.forEach((control, index) => {
      const box = boxes[index];
      for (let parent = control.parentElement; parent && parent !== main; parent = parent.parentElement) {
        const style = getComputedStyle(parent);
        if (!/hidden|clip/.test(style.overflowX + style.overflowY)) continue;
        const frame = parent.getBoundingClientRect();
        if (box.left < frame.left - 1 || box.right > frame.right + 1 || box.top < frame.top - 1 || box.bottom > frame.bottom + 1) {
          found.push(`cut off: ${describe(control)}`);
          break;
        }
      }
      if (control.tagName === 'BUTTON' && control.scrollWidth > control.clientWidth + 1) found.push(`text cut off: ${describe(control)}`);
    });
    for (let a = 0; a < controls.length; a++)
      for (let b = a + 1; b < controls.length; b++) {
        if (controls[a].contains(controls[b]) || controls[b].contains(controls[a])) continue;
        const width = Math.min(boxes[a].right, boxes[b].right) - Math.max(boxes[a].left, boxes[b].left);
        const height = Math.min(boxes[a].bottom, boxes[b].bottom) - Math.max(boxes[a].top, boxes[b].top);
        if (width > 2 && height > 2) found.push(`overlap: ${describe(controls[a])} and ${describe(controls[b])}`);
      }
    return found;
  });
}

// Where each word is first drawn inside `locator`: the left edge of its letters, or null when it
// is not there. A direction override that leaked out of its field moves the words after it.
export function leftEdgesOf(locator, words) {
  return locator.evaluate((element, wanted) => {
    const at = (word) => {
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const index = node.data.indexOf(word);
        if (index < 0) continue;
        const range = document.createRange();
        range.setStart(node, index);
        range.setEnd(node, index + word.length);
        return range.getBoundingClientRect().left;
      }
      return null;
    };
    return wanted.map(at);
  }, words);
}
