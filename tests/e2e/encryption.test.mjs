// The encryption page in headless Chromium against the real back end: files encrypted,
// decrypted and deleted, keys exported and imported, every password asked in masked fields.

import assert from 'node:assert/strict';
import { chmodSync, existsSync, lstatSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { booted, commandValue, cspViolations, ensureArtifacts, launchBrowser, onPageDialog, openPage, startBackEnd, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const CONTENT = 'Salaries 2026: the figures nobody else may read.\n';

// Answers the browser's and the page's own questions: path questions (the bridge's file dialogs)
// and confirms take the next planned answer (a text, true to accept, false to dismiss); alerts are
// recorded and closed. The masked password questions are answered by the test itself.
function browserQuestions(page) {
  const asked = [];
  const plan = [];
  const answer = async (dialog) => {
    if (dialog.kind === 'passwords') return;
    asked.push({ type: dialog.type(), message: dialog.message(), proposed: dialog.defaultValue() });
    if (dialog.type() === 'alert') return dialog.accept();
    const step = plan.shift();
    if (step === false || step === undefined) return dialog.dismiss();
    return dialog.accept(typeof step === 'string' ? step : undefined);
  };
  page.on('dialog', answer);
  onPageDialog(page, answer);
  return {
    asked,
    plan: (...steps) => plan.push(...steps),
    alerts: () => asked.filter((q) => q.type === 'alert').map((q) => q.message),
  };
}

const ENCRYPTION_COMMANDS = new Set([
  'encrypt_file', 'decrypt_file', 'get_encrypted_files', 'remove_encrypted_file',
  'export_encryption_keys', 'import_encryption_keys',
]);

// The encryption commands the page sends over the bridge, in order (the layout's own reads of
// settings and status are left out).
function sentCommands(page) {
  const sent = [];
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    const command = pathname.startsWith('/ipc/') ? decodeURIComponent(pathname.slice(5)) : '';
    if (ENCRYPTION_COMMANDS.has(command)) sent.push(command);
  });
  return sent;
}

const texts = (locator) => locator.evaluateAll((els) => els.map((el) => el.textContent.replace(/\s+/g, ' ').trim()));

describe('the encryption page', () => {
  let work;
  let backEnd;
  let chromium;

  before(async () => {
    assert.ok(binary, 'HALVORIX_BIN names the program');
    work = mkdtempSync(join(tmpdir(), 'halvorix-encryption-e2e-'));
    backEnd = await startBackEnd(binary, ['--serve']);
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    await backEnd?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  async function encryptionPage() {
    const opened = await openPage(chromium.browser);
    const { page } = opened;
    const questions = browserQuestions(page);
    const sent = sentCommands(page);
    await page.goto(`${backEnd.origin}/encryption#token=${backEnd.token}`);
    await booted(page);
    await page.getByTestId('encryption-page').waitFor();
    await page.getByTestId('encrypted-files-loading').waitFor({ state: 'detached' });
    return { ...opened, questions, sent };
  }

  const passwordDialog = (page) => page.locator('[data-testid="dialog"][data-kind="passwords"]');

  // Answers the masked dialog; checks that every field hides what is typed.
  async function answerPasswords(page, labels, values) {
    const dialog = passwordDialog(page);
    await dialog.waitFor();
    assert.deepEqual(await texts(dialog.locator('label')), labels);
    for (const [i, value] of values.entries()) {
      const field = page.getByTestId(`dialog-password-${i}`);
      assert.equal(await field.getAttribute('type'), 'password');
      await field.fill(value);
    }
    await page.getByTestId('dialog-accept').click();
    await dialog.waitFor({ state: 'detached' });
  }

  async function cancelPasswords(page) {
    await page.getByTestId('dialog-password-0').fill('typed, then cancelled');
    await page.getByTestId('dialog-cancel').click();
    await passwordDialog(page).waitFor({ state: 'detached' });
  }

  const ENCRYPT = ['Enter a password to encrypt the file:', 'Confirm password (re-enter):'];

  test('encrypts through the masked dialog, then decrypts and deletes', async () => {
    const source = join(work, 'salaries.txt');
    writeFileSync(source, CONTENT);
    const { page, context, consoleLines, questions, sent } = await encryptionPage();
    assert.equal(await page.title(), 'Encryption - Halvorix Suite');
    await page.getByTestId('encrypted-files-empty').waitFor();
    const idle = sent.length;

    // Cancelling the file question or the password question sends nothing.
    questions.plan(false);
    await page.getByTestId('encrypt-new').click();
    await until(() => questions.asked.length === 1, 'the file question');
    assert.deepEqual(questions.asked[0], { type: 'prompt', message: 'Select a file\nPath', proposed: '' });
    questions.plan(source);
    await page.getByTestId('encrypt-new').click();
    await passwordDialog(page).waitFor();
    await cancelPasswords(page);
    // Two different passwords send nothing either.
    questions.plan(source);
    await page.getByTestId('encrypt-new').click();
    await answerPasswords(page, ENCRYPT, ['first password', 'second password']);
    await until(() => questions.alerts().length === 1, 'the mismatch alert');
    assert.deepEqual(questions.alerts(), ['File not encrypted\nPasswords do not match.']);
    assert.deepEqual(sent.slice(idle), []);

    questions.plan(source);
    await page.getByTestId('encrypt-new').click();
    await page.getByTestId('dialog-password-0').fill('right password');
    await page.screenshot({ path: join(ensureArtifacts(), 'encryption-password-dialog.png') });
    await answerPasswords(page, ENCRYPT, ['right password', 'right password']);
    await page.getByTestId('encrypted-file-row').waitFor();
    assert.deepEqual(sent.slice(idle), ['encrypt_file', 'get_encrypted_files']);
    assert.equal(questions.alerts()[1], `File encrypted\nFile encrypted successfully!\nSaved to: ${source}.enc`);
    assert.deepEqual(await texts(page.getByTestId('file-name')), ['salaries.txt']);
    assert.match((await texts(page.getByTestId('file-meta')))[0], /^49 Bytes • AES-256-GCM • Encrypted Just now$/);
    assert.equal(await page.getByTestId('stat-total').innerText(), '1');
    assert.equal(await page.getByTestId('stat-size').innerText(), '117 Bytes');
    assert.equal(statSync(`${source}.enc`).size, CONTENT.length + 68);
    assert.ok(readFileSync(`${source}.enc`).subarray(0, 8).equals(Buffer.from('HLVRIX01')));
    await page.getByTestId('expand-file').click();
    assert.equal(await page.getByTestId('detail-path').innerText(), `${source}.enc`);
    await page.screenshot({ path: join(ensureArtifacts(), 'encryption-list.png'), fullPage: true });

    // A wrong password decrypts nothing; the right one writes the file and drops the entry.
    rmSync(source);
    await page.getByTestId('decrypt-file').click();
    await answerPasswords(page, ['Enter password to decrypt "\u2068salaries.txt\u2069":'], ['wrong password']);
    await until(() => questions.alerts().length === 3, 'the failure alert');
    assert.equal(questions.alerts()[2], 'File not decrypted\nDecryption failed: wrong password or corrupted file');
    assert.equal(existsSync(source), false);
    await page.getByTestId('decrypt-file').click();
    await answerPasswords(page, ['Enter password to decrypt "\u2068salaries.txt\u2069":'], ['right password']);
    await page.getByTestId('encrypted-files-empty').waitFor();
    assert.equal(questions.alerts()[3], `File decrypted\nFile decrypted successfully!\nSaved to: ${source}`);
    assert.equal(readFileSync(source, 'utf8'), CONTENT);
    assert.equal(existsSync(`${source}.enc`), true, 'decryption keeps the container');

    // Deleting asks first; refused, nothing is sent; accepted, the container goes.
    questions.plan(source);
    await page.getByTestId('encrypt-new').click();
    await answerPasswords(page, ENCRYPT, ['pw', 'pw']);
    await page.getByTestId('encrypted-file-row').waitFor();
    // Encrypting it once more replaces the container, and its one entry with it.
    const alertsBefore = questions.alerts().length;
    questions.plan(source);
    await page.getByTestId('encrypt-new').click();
    await answerPasswords(page, ENCRYPT, ['pw again', 'pw again']);
    await until(() => questions.alerts().length === alertsBefore + 1, 'the second encryption');
    await page.getByTestId('encrypted-files-loading').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('encrypted-file-row').count(), 1);
    assert.equal(await page.getByTestId('stat-total').innerText(), '1');
    const beforeDelete = sent.length;
    questions.plan(false);
    await page.getByTestId('delete-file').click();
    await until(() => questions.asked.at(-1).type === 'confirm', 'the confirmation');
    assert.equal(questions.asked.at(-1).message, 'Delete encrypted file?\n"\u2068salaries.txt\u2069": the .enc file will be permanently removed.');
    assert.deepEqual(sent.slice(beforeDelete), []);
    questions.plan(true);
    await page.getByTestId('delete-file').click();
    await page.getByTestId('encrypted-files-empty').waitFor();
    assert.deepEqual(sent.slice(beforeDelete), ['remove_encrypted_file']);
    assert.equal(existsSync(`${source}.enc`), false);
    assert.deepEqual(
      JSON.parse(readFileSync(join(backEnd.env.APPDATA, 'HalvorixSuite', 'encrypted_files.json'), 'utf8')),
      { files: [] },
    );
    assert.deepEqual(cspViolations(consoleLines), []);
    await context.close();
  });

  test('a file name with a right-to-left override reverses only itself, in the row and in the question', async () => {
    const source = join(work, '\u202eevil.txt');
    writeFileSync(source, CONTENT);
    await commandValue(backEnd, 'encrypt_file', { filePath: source, password: 'pw' });
    const { page, context, questions } = await encryptionPage();
    const row = page.getByTestId('encrypted-file-row').filter({ hasText: 'evil' });
    assert.equal(await row.getByTestId('file-name').locator('bdi').innerText(), '\u202eevil.txt');
    questions.plan(false);
    await row.getByTestId('delete-file').click();
    await until(() => questions.asked.at(-1)?.type === 'confirm', 'the confirmation');
    // Where each letter is drawn: the text after the name stays to its right, in reading order.
    const drawn = await page.getByTestId('dialog-message').evaluate((message) => {
      const node = [...message.childNodes].find((child) => child.nodeType === Node.TEXT_NODE && child.textContent.includes('evil'));
      const left = (index) => {
        const range = document.createRange();
        range.setStart(node, index);
        range.setEnd(node, index + 1);
        return range.getBoundingClientRect().left;
      };
      const text = node.textContent;
      const name = text.indexOf('evil');
      return { name: [0, 1, 2, 3].map((k) => left(name + k)), after: ['the', 'removed'].map((word) => left(text.indexOf(word))) };
    });
    assert.ok(drawn.name[0] > drawn.name[3], `the name itself is reversed: ${JSON.stringify(drawn)}`);
    assert.ok(drawn.after[0] > Math.max(...drawn.name), `the sentence goes on to the right of the name: ${JSON.stringify(drawn)}`);
    assert.ok(drawn.after[1] > drawn.after[0], `the rest reads left to right: ${JSON.stringify(drawn)}`);
    await context.close();
  });

  test('exports a key to the chosen path and imports it, with its password only', async () => {
    const keyFile = join(work, 'my-key.json');
    const { page, context, questions, sent } = await encryptionPage();
    assert.match(await page.getByTestId('key-file-note').innerText(), /each encrypted file opens only with the password/);
    const idle = sent.length;

    // Cancelled at the password, then at the path: nothing is sent, nothing written.
    await page.getByTestId('export-keys').click();
    await passwordDialog(page).waitFor();
    await cancelPasswords(page);
    questions.plan(false);
    await page.getByTestId('export-keys').click();
    await answerPasswords(page, ['Enter a password to protect the exported key:'], ['key password']);
    await until(() => questions.asked.length === 1, 'the save question');
    // The proposed name shows the full path it would be saved at: in the download folder, here the
    // home folder, as the test's home has no Downloads.
    assert.deepEqual(questions.asked[0], {
      type: 'prompt', message: 'Save file\nPath', proposed: join(backEnd.env.HOME, 'encryption-key.json'),
    });
    assert.deepEqual(sent.slice(idle), []);
    assert.equal(existsSync(keyFile), false);

    // Exported onto a link to a file others may read, the key file replaces the link, owner-only.
    const linkTarget = join(work, 'shared-notes.txt');
    writeFileSync(linkTarget, 'notes');
    chmodSync(linkTarget, 0o644);
    symlinkSync(linkTarget, keyFile);
    questions.plan(keyFile, true);
    await page.getByTestId('export-keys').click();
    await answerPasswords(page, ['Enter a password to protect the exported key:'], ['key password']);
    // Something is there: the page asks before the link is replaced.
    await until(() => questions.asked.length === 3, 'the replace question');
    assert.deepEqual(questions.asked[2], {
      type: 'confirm', message: `Replace the existing file?\n\u2068${keyFile}\u2069 already exists. Saving replaces what it holds.`, proposed: '',
    });
    await until(() => questions.alerts().length === 1, 'the export alert');
    const written = JSON.parse(readFileSync(keyFile, 'utf8'));
    assert.deepEqual(Object.keys(written), ['version', 'exported_at', 'key_id', 'encrypted_key', 'algorithm', 'salt', 'iterations']);
    assert.equal(questions.alerts()[0], `Key exported\nKey exported to ${keyFile}\nKey ID: ${written.key_id}`);
    assert.equal(lstatSync(keyFile).isFile(), true);
    assert.equal(statSync(keyFile).mode & 0o777, 0o600);
    assert.equal(readFileSync(linkTarget, 'utf8'), 'notes');
    assert.equal(statSync(linkTarget).mode & 0o777, 0o644);
    assert.doesNotMatch(readFileSync(keyFile, 'utf8'), /key password/);

    questions.plan(false);
    await page.getByTestId('import-keys').click();
    await until(() => questions.asked.length === 5, 'the open question');
    questions.plan(keyFile);
    await page.getByTestId('import-keys').click();
    await passwordDialog(page).waitFor();
    await cancelPasswords(page);
    assert.deepEqual(sent.slice(idle), ['export_encryption_keys']);

    questions.plan(keyFile);
    await page.getByTestId('import-keys').click();
    await answerPasswords(page, ['Enter the password used to protect this key:'], ['not the key password']);
    await until(() => questions.alerts().length === 2, 'the import failure');
    assert.equal(questions.alerts()[1], 'Key not imported\nFailed to import key: Invalid password. Cannot decrypt key.');
    questions.plan(keyFile);
    await page.getByTestId('import-keys').click();
    await answerPasswords(page, ['Enter the password used to protect this key:'], ['key password']);
    await until(() => questions.alerts().length === 3, 'the import alert');
    assert.equal(questions.alerts()[2], 'Key imported\nSuccessfully imported encryption key');
    assert.deepEqual(sent.slice(idle), ['export_encryption_keys', 'import_encryption_keys', 'import_encryption_keys']);
    assert.equal(backEnd.stderr().includes('key password'), false);
    await context.close();
  });
});
