// The service-control commands through the real program and its emulated `sc`: refused without
// the administrator right, then installed, kept across a restart, started as a real service
// process that writes into the same database, stopped and removed.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { callCommand as call, commandFailure as failure, commandValue as success, startBackEnd, until } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;

describe('service control', () => {
  let root;
  let backEnd;
  let stateFile;

  // The emulated host's state, changed as an administrator would change the machine.
  function changeState(change) {
    mkdirSync(join(backEnd.env.APPDATA, 'Halvorix'), { recursive: true });
    let state = {};
    try {
      state = JSON.parse(readFileSync(stateFile, 'utf8'));
    } catch {}
    change(state);
    writeFileSync(`${stateFile}.new`, JSON.stringify(state));
    renameSync(`${stateFile}.new`, stateFile);
  }

  const status = () => success(backEnd, 'get_service_status');

  before(async () => {
    root = mkdtempSync(join(tmpdir(), 'halvorix-service-'));
    backEnd = await startBackEnd(binary, ['--serve'], { root });
    stateFile = join(backEnd.env.APPDATA, 'Halvorix', 'emulated-windows.json');
  });

  after(async () => {
    // A service this test started must not outlive it.
    if (backEnd?.alive()) await call(backEnd, 'stop_service');
    await backEnd?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test('without the administrator right nothing is installed', async () => {
    assert.equal(
      await failure(backEnd, 'install_service'),
      'Failed to create service: [SC] OpenSCManager FAILED 5: Access is denied.',
    );
    assert.deepEqual(await status(), { installed: false, status: 'not_installed', can_install: false });
    assert.equal(await success(backEnd, 'is_service_installed'), false);
  });

  test('an administrator installs, starts, stops and removes the service', async () => {
    changeState((state) => (state.elevated = true));
    assert.equal(await success(backEnd, 'install_service'), null);
    assert.deepEqual(await status(), { installed: true, status: 'stopped', can_install: true });
    assert.equal(await success(backEnd, 'is_service_installed'), true);

    await backEnd.stop();
    backEnd = await startBackEnd(binary, ['--serve'], { root });
    assert.deepEqual(await status(), { installed: true, status: 'stopped', can_install: true });

    const again = await failure(backEnd, 'install_service');
    assert.equal(
      again,
      'Failed to create service: [SC] CreateService FAILED 1073: The specified service already exists.',
    );

    assert.equal(await success(backEnd, 'start_service'), null);
    await until(async () => (await status()).status === 'running', 'the service runs');
    await until(async () => {
      const entries = await success(backEnd, 'db_get_recent_activity', { limit: 50 });
      return entries.some((entry) => entry.event_type === 'service_started' && entry.module === 'service');
    }, 'the service process writes into the same database');
    assert.match(await failure(backEnd, 'start_service'), /^Failed to start service: \[SC\] StartService FAILED 1056:/);

    assert.equal(await success(backEnd, 'stop_service'), null);
    await until(async () => (await status()).status === 'stopped', 'the service stops');
    const entries = await success(backEnd, 'db_get_recent_activity', { limit: 50 });
    assert.ok(entries.some((entry) => entry.event_type === 'service_stopped'));
    assert.match(await failure(backEnd, 'stop_service'), /^Failed to stop service: \[SC\] ControlService FAILED 1062:/);

    assert.equal(await success(backEnd, 'uninstall_service'), null);
    assert.deepEqual(await status(), { installed: false, status: 'not_installed', can_install: true });
  });

  test('an sc that cannot be started', async () => {
    changeState((state) => (state.unstartable = ['sc']));
    assert.match(await failure(backEnd, 'start_service'), /^Failed to execute sc command: /);
    assert.match(await failure(backEnd, 'install_service'), /^Failed to execute sc command: /);
    assert.deepEqual(await status(), { installed: false, status: 'not_installed', can_install: true });
    changeState((state) => (state.unstartable = []));
  });
});
