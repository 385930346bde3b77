import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell, payload, removeFakeShell } from '$lib/testing/fake-shell';

// Each test gets fresh modules: the refresh guard and the cache live for the page's whole life.
async function load() {
	vi.resetModules();
	return {
		...(await import('./refresh')),
		...(await import('./securityScore')),
		...(await import('./activity')),
		...(await import('./threatAlerts')),
		...(await import('./moduleStatus'))
	};
}

beforeEach(() => {
	vi.useFakeTimers();
});

afterEach(() => {
	vi.useRealTimers();
	removeFakeShell();
});

describe('refreshAll', () => {
	it.each([
		[0, 1],
		[999, 1],
		[1_000, 2],
		[5_000, 2]
	])('called again %i ms later runs %i time(s)', async (after, runs) => {
		const m = await load();
		installFakeShell(() => ({ ok: [] }));
		const fetch = vi.spyOn(m.securityScoreStore, 'fetch');
		const modules = vi.spyOn(m.moduleStatusStore, 'fetch');
		await m.refreshAll();
		vi.advanceTimersByTime(after);
		await m.refreshAll();
		expect(fetch).toHaveBeenCalledTimes(runs);
		expect(modules).toHaveBeenCalledTimes(runs);
	});

	it('sends the four commands side by side before any answer arrives', async () => {
		const m = await load();
		const shell = installFakeShell(() => undefined);
		void m.refreshAll();
		await vi.advanceTimersByTimeAsync(0);
		expect(shell.messages.map(payload)).toEqual([
			{ cmd: 'get_security_score' },
			{ cmd: 'get_recent_activity', limit: 10 },
			{ cmd: 'get_threat_alerts' },
			{ cmd: 'get_module_status' }
		]);
	});

	it('finishes outside the shell with one console line per store and leaves the stores empty', async () => {
		const m = await load();
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		await expect(m.refreshAll()).resolves.toBeUndefined();
		expect(error.mock.calls.map((call) => call[0]).sort()).toEqual([
			'Failed to fetch activities:',
			'Failed to fetch module statuses:',
			'Failed to fetch security score:',
			'Failed to fetch threat alerts:'
		]);
		for (const call of error.mock.calls) expect((call[1] as Error).message).toMatch(/Command: get_/);
		expect(get(m.securityScoreStore)).toBeNull();
		expect(get(m.activityStore)).toEqual([]);
		expect(get(m.threatAlertStore)).toEqual([]);
		expect(get(m.moduleStatusStore)).toEqual([]);
	});
});
