// The hidden game in the real UI: served as /roraro.js under the page's policy, opened by the
// dashboard's cat, played with the keyboard and closed with Escape.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { booted, cspViolations, ensureArtifacts, openPage, servedProgram, WAIT_MS } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const GRASS = [60, 154, 60];
const LOGICAL = { width: 256, height: 224 };

// The game's 256 × 224 picture read back from the visible canvas: one sample in the middle of
// each logical pixel, packed as 0xRRGGBB, or null before the game has drawn anything.
function logicalFrame(page) {
  return page.evaluate(({ width, height }) => {
    const canvas = document.getElementById('kitty-game-canvas');
    if (!canvas || canvas.width === width) return null;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const pixels = [];
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const at = (Math.floor(((y + 0.5) * canvas.height) / height) * canvas.width + Math.floor(((x + 0.5) * canvas.width) / width)) * 4;
        pixels.push(data[at + 3] === 255 ? (data[at] << 16) | (data[at + 1] << 8) | data[at + 2] : null);
      }
    }
    return pixels.includes(null) ? null : pixels;
  }, LOGICAL);
}

const share = (pixels, colour) => pixels.filter((pixel) => pixel === colour).length / pixels.length;
const packed = ([r, g, b]) => (r << 16) | (g << 8) | b;

async function frameWhere(page, condition, what) {
  for (const deadline = Date.now() + WAIT_MS; Date.now() < deadline; ) {
    const pixels = await logicalFrame(page);
    if (pixels && condition(pixels)) return pixels;
    await page.waitForTimeout(50);
  }
  assert.fail(`the game never showed ${what}`);
}

// The first frame the game draws, taken inside the page so that no round trip delays it.
function firstFrameBlackShare(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const look = () => {
          const canvas = document.getElementById('kitty-game-canvas');
          const context = canvas?.width !== 256 ? canvas?.getContext('2d') : null;
          const data = context?.getImageData(0, 0, canvas.width, canvas.height).data;
          if (!data || data[3] !== 255) return requestAnimationFrame(look);
          let black = 0;
          for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] === 0) black++;
          resolve(black / (data.length / 4));
        };
        look();
      }),
  );
}

/** Rows of `after` equal the rows of `before` `shift` lines lower, away from Kit and the status box. */
function shiftedUp(before, after, shift, rows) {
  for (const y of rows) {
    for (let x = 0; x < LOGICAL.width; x++) {
      if (x >= 112 && x < 144) continue;
      if (after[y * LOGICAL.width + x] !== before[(y + shift) * LOGICAL.width + x]) return false;
    }
  }
  return true;
}

describe('the hidden game', () => {
  const suite = servedProgram(binary);

  test('/roraro.js is served as JavaScript and hashed into every page policy', async () => {
    const script = await fetch(`${suite.backEnd.origin}/roraro.js`);
    assert.equal(script.status, 200);
    assert.match(script.headers.get('content-type'), /^text\/javascript/);
    const body = Buffer.from(await script.arrayBuffer());
    assert.match(body.toString(), /RorAroGame/);
    assert.doesNotMatch(body.toString(), /\beval\(|new Function|\bimport\s*\(|^\s*(import|export)\s/m);
    const hash = `'sha256-${createHash('sha256').update(body).digest('base64')}'`;
    for (const page of ['/', '/settings.html', '/scanner.html']) {
      const policy = (await fetch(`${suite.backEnd.origin}${page}`)).headers.get('content-security-policy');
      assert.ok(policy.includes(hash), `${page}: ${policy}`);
      assert.doesNotMatch(policy, /unsafe-eval/);
    }
    assert.doesNotMatch(suite.backEnd.stderr(), /roraro/i);
  });

  test('the cat opens the game, the keys play it and Escape closes it', async () => {
    const { page, context, consoleLines } = await openPage(suite.chromium.browser);
    await page.goto(suite.backEnd.url);
    await booted(page);
    await page.evaluate(() => {
      window.keysSeen = [];
      document.addEventListener('keydown', (event) => window.keysSeen.push(event.key));
    });

    await page.getByTestId('cat-mascot').click();
    await page.getByTestId('game-overlay').waitFor();
    assert.ok((await firstFrameBlackShare(page)) > 0.9, 'the game starts on the black BOOT screen');

    const box = await page.locator('#kitty-game-canvas').boundingBox();
    const viewport = page.viewportSize();
    const scale = Math.min(viewport.width / 256, viewport.height / 224);
    assert.ok(Math.abs(box.width - 256 * scale) <= 1 && Math.abs(box.height - 224 * scale) <= 1, JSON.stringify(box));

    await frameWhere(page, (pixels) => share(pixels, 0) < 0.5, 'the title');
    await page.screenshot({ path: join(ensureArtifacts(), 'game-title.png') });

    await page.keyboard.press('z');
    const map = await frameWhere(page, (pixels) => share(pixels, packed(GRASS)) > 0.3, 'the map');

    // Kit starts on grass above the path; one step down onto it can never meet a monster. The key
    // is let go inside the page right after the game's next frame has seen it held: a step lasts
    // at least four frames, so Kit walks exactly one tile however slowly the page runs. A release
    // sent from here could come after the step, and Kit would walk on.
    await page.keyboard.down('ArrowDown');
    await page.evaluate(
      () =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            window.dispatchEvent(new KeyboardEvent('keyup', { key: 'ArrowDown' }));
            resolve();
          }),
        ),
    );
    await page.keyboard.up('ArrowDown');
    const rows = Array.from({ length: 40 }, (_, i) => 50 + i);
    await frameWhere(page, (pixels) => shiftedUp(map, pixels, 16, rows), 'the map scrolled by one tile');
    await page.screenshot({ path: join(ensureArtifacts(), 'game-map.png') });
    assert.deepEqual(await page.evaluate(() => window.keysSeen), [], 'keys stay in the game while it runs');

    await page.keyboard.press('Escape');
    await page.getByTestId('game-overlay').waitFor({ state: 'detached' });
    await page.keyboard.press('a');
    assert.deepEqual(await page.evaluate(() => window.keysSeen), ['a'], 'keys reach the page again');

    await page.getByTestId('cat-mascot').click();
    await page.getByTestId('game-overlay').waitFor();
    assert.ok((await firstFrameBlackShare(page)) > 0.9, 'a second start begins at BOOT again');
    await page.keyboard.press('Escape');
    await page.getByTestId('game-overlay').waitFor({ state: 'detached' });

    assert.deepEqual(consoleLines.filter((line) => /RorAro|pageerror/.test(line)), []);
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });
});
