import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import { SecurityHardeningStore, type HardeningPageUi } from './store.svelte';

const NOW = new Date('2026-03-01T09:00:00Z');

/** A stand-in for what the page tells, the save dialog and file writing. */
function fakeUi(save: string | null = null, writeFails = false) {
	const seen = { alerts: [] as string[], saves: [] as unknown[], written: [] as [string, string][] };
	const ui: HardeningPageUi = {
		tell: async ({ title, message }) => void seen.alerts.push(message ? `${title}: ${message}` : title),
		saveDialog: async (options) => (seen.saves.push(options), save),
		writeTextFile: async (path, contents) => {
			if (writeFails) throw new Error('disk full');
			seen.written.push([path, contents]);
		},
		now: () => NOW
	};
	return { ui, seen };
}

const EVENT = { id: 'e1', timestamp: '2026-03-01T09:00:00Z', event_type: 'MemoryViolation', severity: 'High', description: 'd', source: 's', details: {} };

function backEnd(answers: Record<string, Reply | ((m: ChannelMessage) => Reply)>) {
	return installFakeShell((message) => {
		const answer = answers[message.cmd];
		if (answer === undefined) return { err: `command ${message.cmd} not found` };
		return typeof answer === 'function' ? answer(message) : answer;
	});
}

const LOADS = {
	get_security_hardening_dashboard: { ok: { secure_logging: { total_entries: 0 } } },
	get_security_events: { ok: [EVENT] },
	get_memory_protection_status: { ok: { monitored_regions: [] } },
	get_rate_limiting_status: { ok: { endpoint_limits: {} } },
	get_secure_logging_status: { ok: { log_encryption: true } }
};

afterEach(() => {
	removeFakeShell();
	vi.restoreAllMocks();
});

describe('the security-hardening page', () => {
	it('loads the dashboard first, then the events and the lists it summarises', async () => {
		const shell = backEnd(LOADS);
		const store = new SecurityHardeningStore(fakeUi().ui);
		await store.load();
		expect(shell.messages.map(payload)).toEqual([
			{ cmd: 'get_security_hardening_dashboard' },
			{ cmd: 'get_security_events', limit: 50 },
			{ cmd: 'get_memory_protection_status' },
			{ cmd: 'get_rate_limiting_status' },
			{ cmd: 'get_secure_logging_status' }
		]);
		expect(store.events).toEqual([EVENT]);
		expect(store.loading).toBe(false);
		expect(store.readAt).toEqual(NOW);
	});

	it('shows no dashboard when it cannot be read', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({});
		const store = new SecurityHardeningStore(fakeUi().ui);
		await store.load();
		expect([store.dashboard, store.loading]).toEqual([null, false]);
		expect(error).toHaveBeenCalledWith('Failed to load security hardening data:', 'command get_security_hardening_dashboard not found');
	});

	it.each([
		[true, 'Log integrity verified successfully'],
		[false, 'Log integrity check failed: Potential tampering detected.']
	])('keeps the outcome %s of a verification and its time', async (intact, alert) => {
		const shell = backEnd({ ...LOADS, verify_log_integrity: { ok: intact } });
		const { ui, seen } = fakeUi();
		const store = new SecurityHardeningStore(ui);
		expect(store.verification).toBeNull();
		await store.verifyIntegrity();
		expect(seen.alerts).toEqual([alert]);
		expect(store.verification).toEqual({ intact, at: NOW });
		expect(shell.count('get_security_hardening_dashboard')).toBe(1);
	});

	it('tells a failed verification apart and keeps the last outcome', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({});
		const { ui, seen } = fakeUi();
		const store = new SecurityHardeningStore(ui);
		await store.verifyIntegrity();
		expect(seen.alerts).toEqual(['Failed to verify log integrity']);
		expect(store.verification).toBeNull();
	});

	it.each([
		[{ ok: true }, 'Rate limit check passed'],
		[{ ok: false }, 'Rate limit exceeded'],
		[{ err: 'boom' }, 'Failed to check rate limit']
	])('tests the rate limit as test-client on api (%j)', async (reply, alert) => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const shell = backEnd({ check_rate_limit: reply });
		const { ui, seen } = fakeUi();
		await new SecurityHardeningStore(ui).testRateLimit();
		expect(shell.messages.map(payload)).toEqual([{ cmd: 'check_rate_limit', key: 'test-client', endpoint: 'api', userId: null }]);
		expect(seen.alerts).toEqual([alert]);
	});

	it('exports up to 1,000 events to the chosen file', async () => {
		const shell = backEnd({ get_security_events: { ok: [EVENT] } });
		const { ui, seen } = fakeUi('/tmp/out.json');
		await new SecurityHardeningStore(ui).exportLogs();
		expect(shell.messages.map(payload)).toEqual([{ cmd: 'get_security_events', limit: 1000 }]);
		expect(seen.saves).toEqual([{ defaultPath: 'security-logs.json', filters: [{ name: 'JSON', extensions: ['json'] }] }]);
		expect(seen.written).toEqual([['/tmp/out.json', JSON.stringify([EVENT], null, 2)]]);
		expect(seen.alerts).toEqual(['Logs exported to /tmp/out.json']);
	});

	it('writes the events shown with the export time', async () => {
		const { ui, seen } = fakeUi('/tmp/events.json');
		const store = new SecurityHardeningStore(ui);
		store.events = [EVENT];
		await store.exportEvents();
		expect(seen.written).toEqual([['/tmp/events.json', JSON.stringify({ events: [EVENT], exportedAt: NOW.toISOString() }, null, 2)]]);
		expect(seen.alerts).toEqual(['Events exported to /tmp/events.json']);
	});

	it.each([
		['a cancelled dialog', null, false, []],
		['a failed write', '/tmp/x.json', true, ['Failed to export events']]
	])('writes nothing after %s', async (_what, save, writeFails, alerts) => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const { ui, seen } = fakeUi(save, writeFails);
		await new SecurityHardeningStore(ui).exportEvents();
		expect(seen.written).toEqual([]);
		expect(seen.alerts).toEqual(alerts);
	});
});
