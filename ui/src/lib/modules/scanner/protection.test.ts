import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import { answer } from './fake-scanner';
import { PROTECTION_REFRESH_MS, ProtectionStatus, protectionState, protectionView } from './protection.svelte';

const status = (is_active: unknown) => ({ is_active, last_check: '2025-01-01 00:00:00', total_events: 0, alerts_today: 0 });

/** A monitor that runs or not; start and stop switch it as the back end does. */
function monitorShell(active: boolean, faults: Partial<Record<string, Reply>> = {}) {
	let running = active;
	return installFakeShell((message) => {
		if (message.cmd in faults) return faults[message.cmd];
		if (message.cmd === 'get_monitoring_status') return { ok: status(running) };
		if (message.cmd === 'start_real_time_monitoring') {
			const started = !running;
			running = true;
			return { ok: started };
		}
		return { err: `command ${message.cmd} not found` };
	});
}

let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
	vi.useRealTimers();
	removeFakeShell();
});

describe('the protection state of a status', () => {
	it.each([
		['is_active true', status(true), 'on'],
		['is_active false', status(false), 'off'],
		['is_active as text', status('true'), 'off'],
		['is_active 1', status(1), 'off'],
		['no is_active', {}, 'off'],
		['a list', [], 'off'],
		['null', null, 'off'],
		['nothing', undefined, 'off'],
		['true alone', true, 'off']
	])('%s reads %s', (_name, answer, state) => {
		expect(protectionState(answer)).toBe(state);
	});
});

describe('what a badge says', () => {
	it.each([
		['on', { label: 'Protection Active', canTurnOn: false }],
		['off', { label: 'Real-time protection off', canTurnOn: true }],
		['checking', { label: 'Checking real-time protection…', canTurnOn: false }]
	] as const)('%s', (state, view) => {
		expect(protectionView(state, 'Protection Active')).toEqual(view);
	});
});

describe('the protection status', () => {
	it('is checking until the first answer, and claims nothing then', () => {
		const protection = new ProtectionStatus();
		expect(protection.state).toBe('checking');
		expect(protectionView(protection.state, 'Protection Active').label).not.toMatch(/Active/);
	});

	it.each([
		[true, 'on'],
		[false, 'off']
	])('reads is_active %s as %s', async (active, state) => {
		const shell = monitorShell(active);
		const protection = new ProtectionStatus();
		await protection.refresh();
		expect(protection.state).toBe(state);
		expect(shell.commands()).toEqual(['get_monitoring_status']);
	});

	it('is off when the status cannot be read', async () => {
		monitorShell(true, { get_monitoring_status: { err: 'command get_monitoring_status not found' } });
		const protection = new ProtectionStatus();
		await protection.refresh();
		expect(protection.state).toBe('off');
		expect(errors).toHaveBeenCalledWith(
			'Failed to read the real-time protection status:',
			'command get_monitoring_status not found'
		);
	});

	it('goes off again when a later read fails', async () => {
		const protection = new ProtectionStatus();
		monitorShell(true);
		await protection.refresh();
		expect(protection.state).toBe('on');
		monitorShell(true, { get_monitoring_status: { err: 'Database error: locked' } });
		await protection.refresh();
		expect(protection.state).toBe('off');
	});

	it('keeps the newest answer when an older read answers last', async () => {
		const held: ChannelMessage[] = [];
		installFakeShell((message) => (held.push(message), undefined));
		const protection = new ProtectionStatus();
		const older = protection.refresh();
		const newer = protection.refresh();
		answer(held[1], { ok: status(true) });
		await newer;
		answer(held[0], { ok: status(false) });
		await older;
		expect(protection.state).toBe('on');
	});

	it('"Turn on" starts the monitor, then reads the status again', async () => {
		const shell = monitorShell(false);
		const protection = new ProtectionStatus();
		await protection.refresh();
		expect(protection.state).toBe('off');
		await protection.turnOn();
		expect(shell.commands()).toEqual(['get_monitoring_status', 'start_real_time_monitoring', 'get_monitoring_status']);
		expect(protection.state).toBe('on');
		expect(protection.turningOn).toBe(false);
		expect(protection.error).toBeNull();
	});

	it('"Turn on" shows on when the monitor was already running (start answers false)', async () => {
		monitorShell(true);
		const protection = new ProtectionStatus();
		protection.state = 'off';
		await protection.turnOn();
		expect(protection.state).toBe('on');
	});

	it('"Turn on" that the back end refuses stays off and says why', async () => {
		const shell = monitorShell(false, { start_real_time_monitoring: { err: 'Monitor failed' } });
		const protection = new ProtectionStatus();
		await protection.turnOn();
		expect(shell.commands()).toEqual(['start_real_time_monitoring', 'get_monitoring_status']);
		expect(protection.state).toBe('off');
		expect(protection.error).toBe('Could not turn on real-time protection: Monitor failed');
		expect(protection.turningOn).toBe(false);
	});

	it('"Turn on" pressed again while it waits sends one start', async () => {
		const held: ChannelMessage[] = [];
		const shell = installFakeShell((message) => (held.push(message), undefined));
		const protection = new ProtectionStatus();
		const first = protection.turnOn();
		expect(protection.turningOn).toBe(true);
		await protection.turnOn();
		expect(shell.count('start_real_time_monitoring')).toBe(1);
		answer(held[0], { ok: true });
		await vi.waitFor(() => expect(held).toHaveLength(2));
		answer(held[1], { ok: status(true) });
		await first;
		expect(protection.state).toBe('on');
		expect(protection.turningOn).toBe(false);
	});

	it('reads at once, then every 30 seconds while watched, and not after', async () => {
		vi.useFakeTimers();
		const shell = monitorShell(false);
		const protection = new ProtectionStatus();
		const stop = protection.watch();
		expect(shell.count('get_monitoring_status')).toBe(1);
		await vi.advanceTimersByTimeAsync(PROTECTION_REFRESH_MS - 1);
		expect(shell.count('get_monitoring_status')).toBe(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(shell.count('get_monitoring_status')).toBe(2);
		await vi.advanceTimersByTimeAsync(PROTECTION_REFRESH_MS);
		expect(shell.count('get_monitoring_status')).toBe(3);
		stop();
		await vi.advanceTimersByTimeAsync(5 * PROTECTION_REFRESH_MS);
		expect(shell.count('get_monitoring_status')).toBe(3);
	});
});
