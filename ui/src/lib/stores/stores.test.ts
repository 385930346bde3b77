import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import type { ModuleStatus, RecentActivity, ThreatAlert, ThreatSeverity } from './api';
import { installFakeShell, payload, removeFakeShell } from '$lib/testing/fake-shell';

async function load() {
	vi.resetModules();
	return {
		...(await import('./activity')),
		...(await import('./threatAlerts')),
		...(await import('./moduleStatus')),
		...(await import('./securityScore')),
		...(await import('./derived'))
	};
}

const module = (name: string, enabled: boolean, status: ModuleStatus['status'] = enabled ? 'active' : 'inactive'): ModuleStatus => ({
	name,
	status,
	enabled,
	description: `${name} module`,
	last_activity: null
});

const activity = (id: string): RecentActivity => ({
	id,
	event_type: 'module_enabled',
	title: id,
	description: '',
	severity: 'low',
	timestamp: '2025-01-01T00:00:00Z',
	module: 'system'
});

const alert = (id: string, severity: ThreatSeverity, resolved = false): ThreatAlert => ({
	id,
	title: id,
	description: '',
	severity,
	source: 'test',
	timestamp: '2025-01-01T00:00:00Z',
	resolved,
	confidence: 0.9,
	dedupe_key: null
});

const MODULES = [module('firewall', true), module('scanner', true), module('vpn', false)];

beforeEach(() => {
	vi.useFakeTimers();
});

afterEach(() => {
	vi.useRealTimers();
	removeFakeShell();
});

describe('moduleStatusStore.toggle', () => {
	it.each([
		['firewall', false, 'inactive'],
		['vpn', true, 'active']
	] as const)('switching %s to %s sets enabled and status and drops both cache entries', async (name, enabled, status) => {
		const m = await load();
		const shell = installFakeShell((msg) => ({ ok: msg.cmd === 'toggle_module' ? enabled : msg.cmd === 'get_module_status' ? MODULES : {} }));
		await m.moduleStatusStore.fetch();
		await m.securityScoreStore.fetch();

		await expect(m.moduleStatusStore.toggle(name, enabled)).resolves.toBe(true);

		expect(payload(shell.messages.find((x) => x.cmd === 'toggle_module')!)).toStrictEqual({
			cmd: 'toggle_module',
			moduleName: name,
			enabled
		});
		const after = get(m.moduleStatusStore);
		expect(after.find((x) => x.name === name)).toMatchObject({ enabled, status });
		expect(after.filter((x) => x.name !== name)).toEqual(MODULES.filter((x) => x.name !== name));

		// Both entries were dropped, so the next fetches reach the back end although 2 s have not passed.
		await m.moduleStatusStore.fetch();
		await m.securityScoreStore.fetch();
		expect(shell.count('get_module_status')).toBe(2);
		expect(shell.count('get_security_score')).toBe(2);
	});

	it('on failure logs, leaves the store unchanged and answers false', async () => {
		const m = await load();
		installFakeShell((msg) => (msg.cmd === 'toggle_module' ? { err: 'Unknown module: nope' } : { ok: MODULES }));
		await m.moduleStatusStore.fetch();
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);

		await expect(m.moduleStatusStore.toggle('firewall', false)).resolves.toBe(false);

		expect(error).toHaveBeenCalledWith('Failed to toggle module:', 'Unknown module: nope');
		expect(get(m.moduleStatusStore)).toEqual(MODULES);
	});

	it('updateStatus changes only the named record', async () => {
		const m = await load();
		installFakeShell(() => ({ ok: MODULES }));
		await m.moduleStatusStore.fetch();
		m.moduleStatusStore.updateStatus('scanner', 'scanning');
		expect(get(m.moduleStatusStore).map((x) => x.status)).toEqual(['active', 'scanning', 'inactive']);
	});
});

describe('store fetches', () => {
	it.each([
		[undefined, { limit: null }],
		[10, { limit: 10 }],
		[25, { limit: 25 }]
	])('activityStore.fetch(%s) asks get_recent_activity with %j', async (limit, args) => {
		const m = await load();
		const shell = installFakeShell(() => ({ ok: [activity('a')] }));
		await expect(m.activityStore.fetch(limit)).resolves.toEqual([activity('a')]);
		expect(payload(shell.messages[0])).toStrictEqual({ cmd: 'get_recent_activity', ...args });
	});

	it('keeps activity limits in separate cache entries', async () => {
		const m = await load();
		const shell = installFakeShell(() => ({ ok: [] }));
		await m.activityStore.fetch(10);
		await m.activityStore.fetch();
		await m.activityStore.fetch(10);
		await m.activityStore.fetch();
		expect(shell.count('get_recent_activity')).toBe(2);
	});

	it('a failing fetch keeps the value the store had', async () => {
		const m = await load();
		let fail = false;
		installFakeShell(() => (fail ? { err: 'down' } : { ok: [alert('a', 'low')] }));
		await m.threatAlertStore.fetch();
		fail = true;
		vi.advanceTimersByTime(3_000);
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		await expect(m.threatAlertStore.fetch()).resolves.toEqual([]);
		expect(error).toHaveBeenCalledWith('Failed to fetch threat alerts:', 'down');
		expect(get(m.threatAlertStore)).toEqual([alert('a', 'low')]);
	});
});

describe('activityStore.add', () => {
	it('puts the entry first, keeps 50 and drops the cached lists', async () => {
		const m = await load();
		const initial = Array.from({ length: 50 }, (_, i) => activity(`old${i}`));
		const shell = installFakeShell(() => ({ ok: initial }));
		await m.activityStore.fetch(10);
		await m.activityStore.fetch();

		m.activityStore.add(activity('new'));

		const list = get(m.activityStore);
		expect(list).toHaveLength(50);
		expect(list[0].id).toBe('new');
		expect(list[49].id).toBe('old48');
		await m.activityStore.fetch(10);
		await m.activityStore.fetch();
		expect(shell.count('get_recent_activity')).toBe(4);

		m.activityStore.clear();
		expect(get(m.activityStore)).toEqual([]);
	});
});

describe('threat alerts and derived views', () => {
	it('add, resolve and remove change the list and drop the cache entry', async () => {
		const m = await load();
		const shell = installFakeShell(() => ({ ok: [alert('a', 'critical'), alert('b', 'high'), alert('c', 'medium')] }));
		for (const action of [
			() => m.threatAlertStore.add(alert('d', 'high')),
			() => m.threatAlertStore.resolve('a'),
			() => m.threatAlertStore.remove('c')
		]) {
			await m.threatAlertStore.fetch();
			action();
		}
		await m.threatAlertStore.fetch();
		expect(shell.count('get_threat_alerts')).toBe(4);

		m.threatAlertStore.add(alert('z', 'critical'));
		m.threatAlertStore.resolve('b');
		m.threatAlertStore.remove('c');
		expect(get(m.threatAlertStore).map((a) => [a.id, a.resolved])).toEqual([
			['z', false],
			['a', false],
			['b', true]
		]);
	});

	it('derive unresolved, critical-or-high unresolved and enabled-and-active views', async () => {
		const m = await load();
		installFakeShell((msg) =>
			msg.cmd === 'get_threat_alerts'
				? { ok: [alert('c', 'critical'), alert('h', 'high'), alert('m', 'medium'), alert('l', 'low'), alert('hr', 'high', true)] }
				: { ok: [module('firewall', true), module('scanner', true, 'scanning'), module('vpn', false, 'active'), module('encryption', false)] }
		);
		await m.threatAlertStore.fetch();
		await m.moduleStatusStore.fetch();
		expect(get(m.unresolvedAlerts).map((a) => a.id)).toEqual(['c', 'h', 'm', 'l']);
		expect(get(m.criticalAlerts).map((a) => a.id)).toEqual(['c', 'h']);
		expect(get(m.activeModules).map((x) => x.name)).toEqual(['firewall']);
	});
});

describe('securityScoreStore.reset', () => {
	it('goes back to nothing', async () => {
		const m = await load();
		installFakeShell(() => ({ ok: { score: 1 } }));
		await m.securityScoreStore.fetch();
		expect(get(m.securityScoreStore)).toEqual({ score: 1 });
		m.securityScoreStore.reset();
		expect(get(m.securityScoreStore)).toBeNull();
	});
});
