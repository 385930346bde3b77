// The outside services' stand-in (tests/e2e/model_fake.cpp) as a test starts and scripts it: one
// port serving the services, one loopback port taking the script.

import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openPage, recordPlayback, startBackEnd, WAIT_MS } from './harness.mjs';
import { startKeyring } from './keyring.mjs';

// Starts it; `tls` serves HTTPS with a self-signed certificate, `host` binds another address of
// this machine. stop() ends it.
export async function startModelFake({ tls = false, host } = {}) {
  const binary = process.env.HALVORIX_MODEL_FAKE;
  if (!binary) throw new Error('HALVORIX_MODEL_FAKE names the stand-in program');
  const args = [...(tls ? ['--tls'] : []), ...(host ? ['--host', host] : [])];
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const [control, service] = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`model_fake printed no ports; ${stderr}`)), WAIT_MS);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /control=(\d+) service=(\d+)/.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve([Number(match[1]), Number(match[2])]);
      }
    });
    child.on('exit', (code) => reject(new Error(`model_fake ended with ${code}: ${stderr}`)));
  });
  const controlUrl = `http://127.0.0.1:${control}`;
  const post = async (path, body = {}) => {
    const response = await fetch(`${controlUrl}${path}`, { method: 'POST', body: JSON.stringify(body) });
    if (!response.ok) throw new Error(`model_fake ${path}: ${response.status}`);
  };
  const shownHost = host ?? '127.0.0.1';
  const base = `${tls ? 'https' : 'http'}://${shownHost}:${service}`;
  return {
    base,
    // The ElevenLabs paths lie under their own prefix, so that one stand-in serves every service.
    elevenlabs: `${base}/elevenlabs`,
    // Replies of `method path` in order, the last repeating. A reply is {status, content_type,
    // headers, body | body_base64} or, sent in pieces, {status, content_type, steps:
    // [{send}|{send_hex}|{hold: true}|{close: true}]}; with hold_before_status: true it waits at a
    // hold before its status line.
    script: (method, path, replies) => post('/script', { method, path, replies }),
    release: () => post('/release'),
    clear: () => post('/clear'),
    async holds() {
      return (await (await fetch(`${controlUrl}/holds`)).json()).holding;
    },
    // [{method, path, target, headers: [[name, value]], body}], each with header(name) added;
    // path is percent-decoded, target as sent.
    async requests() {
      const list = await (await fetch(`${controlUrl}/requests`)).json();
      return list.map((request) => ({
        ...request,
        header: (name) => request.headers.find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1] ?? null,
      }));
    },
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

// Makes `folder` with a provider file that names `base` as the Ollama server, for
// HALVORIX_CONFIG_DIR, and answers the folder.
export function providerFolder(folder, base) {
  mkdirSync(folder);
  writeProviderFile(folder, base);
  return folder;
}

// Writes the provider file of such a folder anew: `timeout` is the shared client's limit in seconds.
export function writeProviderFile(folder, base, { timeout = 30 } = {}) {
  const file = { ollama_cloud: { enabled: true, base_url: base, timeout } };
  writeFileSync(join(folder, 'ollama_cloud_config.json'), JSON.stringify(file), { mode: 0o600 });
}

// What the assistant's browser suites stand on: a folder of their own, a keyring on a private bus,
// one stand-in serving Ollama (named by the provider file), Mistral (under /mistral/v1) and
// ElevenLabs, the program serving with all three, and a page in a browser that records playback.
// stop() ends them all and removes the folder.
export async function startAssistantStage(binary, prefix) {
  const work = mkdtempSync(join(tmpdir(), prefix));
  const stage = { work };
  stage.stop = async () => {
    await stage.opened?.context.close();
    await stage.chromium?.close();
    await stage.backEnd?.stop();
    await stage.fake?.stop();
    await stage.keyring?.stop();
    rmSync(work, { recursive: true, force: true });
  };
  stage.keyring = await startKeyring(join(work, 'keyring'));
  stage.fake = await startModelFake();
  mkdirSync(join(work, 'program'));
  stage.backEnd = await startBackEnd(binary, ['--serve'], {
    root: join(work, 'program'),
    env: {
      ...stage.keyring.env,
      HALVORIX_CONFIG_DIR: providerFolder(join(work, 'provider'), stage.fake.base),
      HALVORIX_MISTRAL_API_BASE: `${stage.fake.base}/mistral/v1`,
      HALVORIX_ELEVENLABS_API_BASE: stage.fake.elevenlabs,
    },
  });
  stage.chromium = await launchBrowser();
  stage.opened = await openPage(stage.chromium.browser);
  await recordPlayback(stage.opened.context);
  return stage;
}
