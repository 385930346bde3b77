// get_system_info and the monitor commands of the real program through the loopback bridge,
// compared with what this machine's own tools report.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { hostname } from 'node:os';
import { describe, test } from 'node:test';
import { commandValue, servedBackEnd } from './harness.mjs';

const binary = process.env.HALVORIX_BIN;
const NOTE =
  'Note: Windows-only surfaces (firewall, services, registry, event log, VPN tools) are emulated on this platform.\n';

function meminfoGb(key) {
  const line = readFileSync('/proc/meminfo', 'utf8').split('\n').find((l) => l.startsWith(`${key}:`));
  return Number(line.split(/\s+/)[1]) / 2 ** 20;
}

describe('system information through the bridge', () => {
  const suite = servedBackEnd(binary);

  const call = (command) => commandValue(suite.backEnd, command);

  test('describes this machine in the report\'s field order', async () => {
    const info = await call('get_system_info');
    assert.deepEqual(Object.keys(info), [
      'os_name', 'os_version', 'hostname', 'cpu_cores', 'total_memory_gb', 'available_memory_gb',
      'used_memory_gb', 'drives', 'advanced',
    ]);
    assert.equal(info.hostname, hostname());
    assert.equal(info.cpu_cores, Number(execFileSync('nproc', ['--all'], { encoding: 'utf8' }).trim()));
    const total = meminfoGb('MemTotal');
    assert.ok(Math.abs(info.total_memory_gb - total) <= total / 100, `${info.total_memory_gb} GB`);
    assert.ok(Math.abs(info.available_memory_gb - meminfoGb('MemAvailable')) <= total / 100);

    const root = info.drives.find((drive) => drive.mount_point === '/');
    assert.ok(root, 'the root volume is listed');
    const dfBytes = Number(execFileSync('df', ['-B1', '--output=size', '/'], { encoding: 'utf8' })
      .trim().split('\n')[1]);
    assert.ok(Math.abs(root.total_space_gb - dfBytes / 2 ** 30) <= root.total_space_gb / 100);
    for (const drive of info.drives) {
      assert.deepEqual(Object.keys(drive), [
        'name', 'mount_point', 'total_space_gb', 'available_space_gb', 'used_space_gb',
        'health_status', 'file_system', 'smart_health',
      ]);
      assert.ok(!['proc', 'sysfs', 'tmpfs', 'devpts', 'cgroup'].includes(drive.file_system));
    }
  });

  test('reports no GPU temperature and says nothing about it without NVML', async (t) => {
    const loader = execFileSync('/sbin/ldconfig', ['-p'], { encoding: 'utf8' });
    if (loader.includes('libnvidia-ml.so.1')) return t.skip('this machine has NVML');
    const info = await call('get_system_info');
    assert.equal(info.advanced.sensors.gpu_temperature, null);
    assert.deepEqual(info.advanced.sensors.fan_speeds, []);
    assert.equal(suite.backEnd.stderr(), NOTE, 'the emulation note is the only line on stderr');
  });

  test('switches the monitor on once and off', async () => {
    assert.equal(await call('start_real_time_monitoring'), true);
    assert.equal(await call('start_real_time_monitoring'), false);
    const status = await call('get_monitoring_status');
    assert.deepEqual(Object.keys(status), ['is_active', 'last_check', 'total_events', 'alerts_today']);
    assert.equal(status.is_active, true);
    assert.match(status.last_check, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    assert.equal(status.total_events, status.alerts_today);
    assert.equal(await call('stop_real_time_monitoring'), true);
    assert.equal((await call('get_monitoring_status')).is_active, false);
  });
});
