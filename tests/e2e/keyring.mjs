// A Secret Service of the test's own for the program to keep its keys in: a private D-Bus session
// bus that starts no services on demand, with GNOME Keyring on it, its login collection made and
// unlocked with a password fed on stdin (an empty one would make it ask), in a folder of its own.

import { execFile, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { WAIT_MS } from './harness.mjs';

const run = promisify(execFile);
const PASSWORD = 'halvorix-e2e-keyring';

function busConfig(socketFolder) {
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${socketFolder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

function ended(child) {
  return new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.on('exit', resolve)));
}

async function dbusSend(address, args) {
  const { stdout } = await run('dbus-send', [`--bus=${address}`, '--print-reply', '--reply-timeout=5000', ...args]);
  return stdout;
}

const SECRETS = ['--dest=org.freedesktop.secrets', '/org/freedesktop/secrets'];

async function defaultCollectionReady(address) {
  try {
    const alias = await dbusSend(address, [...SECRETS, 'org.freedesktop.Secret.Service.ReadAlias', 'string:default']);
    if (!alias.includes('/org/freedesktop/secrets/collection/')) return false;
    const locked = await dbusSend(address, [
      '--dest=org.freedesktop.secrets', '/org/freedesktop/secrets/aliases/default',
      'org.freedesktop.DBus.Properties.Get', 'string:org.freedesktop.Secret.Collection', 'string:Locked',
    ]);
    return locked.includes('boolean false');
  } catch {
    return false;
  }
}

// Starts the bus and the keyring in `folder` (made by the caller). `env` holds what a program needs
// to use this keyring: the bus address, and a runtime folder without the real user's bus in it.
export async function startKeyring(folder) {
  const paths = { bus: join(folder, 'bus'), home: join(folder, 'home'), data: join(folder, 'data'), run: join(folder, 'run') };
  for (const path of Object.values(paths)) {
    mkdirSync(path, { recursive: true });
    chmodSync(path, 0o700);
  }
  const config = join(folder, 'bus.conf');
  writeFileSync(config, busConfig(paths.bus));
  const bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the private bus printed no address')), WAIT_MS);
    bus.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(out.split('\n')[0]);
      }
    });
    bus.on('error', reject);
  });
  const env = { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: paths.run };
  let keyring = null;

  async function startDaemon() {
    keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env: { ...process.env, ...env, HOME: paths.home, XDG_DATA_HOME: paths.data },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    keyring.stdin.end(PASSWORD);
    const deadline = Date.now() + WAIT_MS;
    while (Date.now() < deadline) {
      if (keyring.exitCode !== null) throw new Error('gnome-keyring-daemon ended at start');
      if (await defaultCollectionReady(address)) return;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error('the keyring never offered an unlocked default collection');
  }

  async function stopDaemon() {
    if (!keyring) return;
    keyring.kill('SIGTERM');
    await ended(keyring);
    keyring = null;
  }

  await startDaemon();
  return {
    address,
    env,
    // The keyring's own files: what it writes there is its business, and encrypted.
    dataFolder: paths.data,
    async stop() {
      await stopDaemon();
      bus.kill('SIGTERM');
      await ended(bus);
    },
  };
}

// Whether the programs the keyring needs are installed; the reason when they are not.
export async function keyringUnavailable() {
  for (const program of ['dbus-daemon', 'dbus-send', 'gnome-keyring-daemon']) {
    try {
      await run('sh', ['-c', `command -v ${program}`]);
    } catch {
      return `${program} is not installed (scripts/install-deps adds it)`;
    }
  }
  return null;
}
