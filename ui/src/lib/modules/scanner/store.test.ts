import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import type { AdvancedScanResult } from './api';
import { payload, removeFakeShell } from '$lib/testing/fake-shell';
import { answer, installScannerShell, type Handler, progress, scanStatus, session, threat } from './fake-scanner';
import { POLL_INTERVAL_MS, SIMULATED_FILES, SIMULATION_INTERVAL_MS, createScanStore } from './store.svelte';

let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	vi.useFakeTimers();
	errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
	vi.useRealTimers();
	removeFakeShell();
});

const polls = (shell: { count: (cmd: string) => number }) => shell.count('get_scan_status');

/** A back end whose scan reports the given statuses, one per poll (the last one repeats). */
function scanBackEnd(statuses: string[], threats = [threat('t1', 'mimikatz.exe')]) {
	let poll = 0;
	return installScannerShell({
		start_scan: (args) => ({ ok: scanStatus('s1', String(args.scanType)) }),
		start_custom_scan: () => ({ ok: scanStatus('s1', 'custom') }),
		get_scan_status: (args) => {
			const status = statuses[Math.min(poll++, statuses.length - 1)];
			return { ok: progress(String(args.scanId), status, { progress: 50, scanned_files: 7, current_file: '/x' }) };
		},
		get_scan_results: (args) => ({ ok: session(String(args.scanId), threats) }),
		stop_scan: () => ({ ok: true })
	});
}

describe('a basic scan', () => {
	it.each([
		{ statuses: ['counting', 'scanning', 'completed'], polls: 3 },
		{ statuses: ['scanning', 'stopped'], polls: 2 },
		{ statuses: ['completed'], polls: 1 }
	])('polls every 600 ms until $statuses.at(-1), then reads the results once', async ({ statuses, polls: expected }) => {
		const shell = scanBackEnd(statuses);
		const store = createScanStore();
		await store.startScan();
		expect(store.current.isScanning).toBe(true);
		expect(store.isScanning).toBe(true);
		expect(store.current.scanSession?.id).toBe('s1');
		expect(polls(shell)).toBe(0);

		for (let i = 1; i <= expected; i++) {
			await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
			expect(polls(shell)).toBe(i);
		}
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 5);

		expect(polls(shell)).toBe(expected);
		expect(shell.count('get_scan_results')).toBe(1);
		const s = store.current;
		expect(s.isScanning).toBe(false);
		expect(store.isScanning).toBe(false);
		expect(s.scanStatus?.status).toBe(statuses.at(-1));
		expect(s.scanResults?.threats.map((t) => t.name)).toEqual(['mimikatz.exe']);
		expect(payload(shell.messages.find((m) => m.cmd === 'get_scan_results')!)).toStrictEqual({
			cmd: 'get_scan_results',
			scanId: 's1'
		});
	});

	it.each([
		{ scanType: 'quick', paths: [], sent: { cmd: 'start_scan', scanType: 'quick' } },
		{ scanType: 'full', paths: [], sent: { cmd: 'start_scan', scanType: 'full' } },
		{ scanType: 'custom', paths: ['/a', '/b', '/a'], sent: { cmd: 'start_custom_scan', targetPaths: ['/a', '/b'] } }
	] as const)('$scanType sends $sent.cmd', async ({ scanType, paths, sent }) => {
		const shell = scanBackEnd(['completed']);
		const store = createScanStore();
		store.setScanType(scanType);
		for (const path of paths) store.addCustomPath(path);
		await store.startScan();
		expect(shell.messages.map(payload)).toStrictEqual([sent]);
	});

	it('a custom scan without folders sends nothing and does not scan', async () => {
		const shell = scanBackEnd(['completed']);
		const store = createScanStore();
		store.setScanType('custom');
		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
		expect(shell.messages).toEqual([]);
		expect(store.current.isScanning).toBe(false);
	});

	it.each([
		{ failing: 'start_scan', log: 'Failed to start scan:', polls: 0 },
		{ failing: 'get_scan_status', log: null, polls: 1 },
		{ failing: 'get_scan_results', log: null, polls: 1 }
	])('a failing $failing ends the scan and the polling', async ({ failing, log, polls: expected }) => {
		const handlers: Record<string, Handler> = {
			start_scan: () => ({ ok: scanStatus('s1') }),
			get_scan_status: () => ({ ok: progress('s1', 'completed') }),
			get_scan_results: () => ({ ok: session('s1') })
		};
		delete handlers[failing];
		const shell = installScannerShell(handlers);
		const store = createScanStore();
		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 4);
		expect(polls(shell)).toBe(expected);
		expect(store.current.isScanning).toBe(false);
		expect(store.current.scanResults).toBeNull();
		if (log) expect(errors).toHaveBeenCalledWith(log, `command ${failing} not found`);
	});

	it('a start does not clear the last status but clears the last results', async () => {
		scanBackEnd(['completed']);
		const store = createScanStore();
		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
		expect(store.current.scanResults).not.toBeNull();

		await store.startScan();
		expect(store.current.scanStatus?.status).toBe('completed');
		expect(store.current.scanResults).toBeNull();
		expect(store.current.isScanning).toBe(true);
	});

	it('a second start replaces the first and leaves one polling timer', async () => {
		let next = 0;
		const shell = installScannerShell({
			start_scan: () => ({ ok: scanStatus(`s${++next}`) }),
			get_scan_status: (args) => ({ ok: progress(String(args.scanId), 'scanning') })
		});
		const store = createScanStore();
		await store.startScan();
		await vi.advanceTimersByTimeAsync(300);
		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
		const scanIds = shell.messages.filter((m) => m.cmd === 'get_scan_status').map((m) => m.scanId);
		expect(scanIds).toEqual(['s2', 's2', 's2']);
	});
});

describe('late answers', () => {
	it('a poll answered after Stop fetches no results', async () => {
		const held: ChannelMessage[] = [];
		const shell = installScannerShell({
			start_scan: () => ({ ok: scanStatus('s1') }),
			get_scan_status: (_args, message) => void held.push(message),
			stop_scan: () => ({ ok: true })
		});
		const store = createScanStore();
		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
		expect(held).toHaveLength(1);

		await store.stopScan();
		answer(held[0], { ok: progress('s1', 'stopped') });
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);

		// Only the stop's own read, for the side cards; the late poll adds none.
		expect(shell.count('get_scan_results')).toBe(1);
		expect(store.current.scanResults).toBeNull();
		expect(store.current.scanStatus).toBeNull();
		expect(store.current.isScanning).toBe(false);
	});

	it('a start answered after a newer start does not take over', async () => {
		const held: ChannelMessage[] = [];
		const shell = installScannerShell({
			start_scan: (args, message) => (args.scanType === 'quick' ? void held.push(message) : { ok: scanStatus('s2', 'full') }),
			get_scan_status: (args) => ({ ok: progress(String(args.scanId), 'scanning') })
		});
		const store = createScanStore();
		const first = store.startScan();
		store.setScanType('full');
		await store.startScan();
		answer(held[0], { ok: scanStatus('s1') });
		await first;
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 2);
		expect(store.current.scanSession?.id).toBe('s2');
		expect(shell.messages.filter((m) => m.cmd === 'get_scan_status').map((m) => m.scanId)).toEqual(['s2', 's2']);
	});

	it('a failed poll of a replaced scan does not end the newer one', async () => {
		let next = 0;
		const held: ChannelMessage[] = [];
		installScannerShell({
			start_scan: () => ({ ok: scanStatus(`s${++next}`) }),
			get_scan_status: (args, message) =>
				args.scanId === 's1' ? void held.push(message) : { ok: progress('s2', 'scanning') }
		});
		const store = createScanStore();
		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
		await store.startScan();
		answer(held[0], { err: 'No active scan found' });
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);

		expect(store.current.isScanning).toBe(true);
		expect(store.current.scanStatus?.id).toBe('s2');
	});
});

describe('stopScan', () => {
	const earlier = session('s0', [], 'completed');
	const stopped = session('s1', [threat('t1', 'a.exe')], 'stopped');

	it.each([
		{ name: 'answers true', reply: { ok: true }, reads: 1, lastScan: stopped },
		{ name: 'answers false', reply: { ok: false }, reads: 0, lastScan: earlier },
		{ name: 'fails', reply: { err: 'command stop_scan not found' }, reads: 0, lastScan: earlier }
	])('clears the scan at once when the back end $name; the side cards follow a stop that landed', async ({ reply, reads, lastScan }) => {
		const shell = installScannerShell({
			start_scan: () => ({ ok: scanStatus('s1') }),
			get_scan_status: () => ({ ok: progress('s1', 'scanning', { progress: 40 }) }),
			get_scan_results: (args) => ({ ok: args.scanId === 'last' ? earlier : stopped }),
			stop_scan: () => reply
		});
		const store = createScanStore();
		await store.loadLastResults();
		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
		const stopping = store.stopScan();
		expect(store.current).toMatchObject({ isScanning: false, scanSession: null, scanStatus: null, advancedScanResults: null });
		await expect(stopping).resolves.toBeUndefined();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
		expect(payload(shell.messages.find((m) => m.cmd === 'stop_scan')!)).toStrictEqual({ cmd: 'stop_scan', scanId: 's1' });
		expect(polls(shell)).toBe(1);
		const read = shell.messages.filter((m) => m.cmd === 'get_scan_results').slice(1).map(payload);
		expect(read).toStrictEqual(Array(reads).fill({ cmd: 'get_scan_results', scanId: 's1' }));
		expect(store.current.lastScan).toStrictEqual(lastScan);
		// The threat list keeps what the start cleared.
		expect(store.current.scanResults).toBeNull();
	});

	it('a stopped scan read after a newer start does not replace the side cards', async () => {
		const held: ChannelMessage[] = [];
		let next = 0;
		installScannerShell({
			start_scan: () => ({ ok: scanStatus(`s${++next}`) }),
			get_scan_status: (args) => ({ ok: progress(String(args.scanId), 'scanning') }),
			get_scan_results: (_args, message) => void held.push(message),
			stop_scan: () => ({ ok: true })
		});
		const store = createScanStore();
		await store.startScan();
		const stopping = store.stopScan();
		await vi.advanceTimersByTimeAsync(0);
		expect(held).toHaveLength(1);
		await store.startScan();
		answer(held[0], { ok: stopped });
		await stopping;
		expect(store.current.lastScan).toBeNull();
		expect(store.current.scanSession?.id).toBe('s2');
	});

	it('without a scan sends nothing', async () => {
		const shell = installScannerShell({});
		await createScanStore().stopScan();
		expect(shell.messages).toEqual([]);
	});
});

const ADVANCED: AdvancedScanResult = {
	basic_results: null,
	memory_results: [
		{ process_id: 1, process_name: 'a', memory_regions: [], detected_signatures: [], suspicious_patterns: [], scan_duration_ms: 3 }
	],
	behavioral_results: null,
	yara_results: [],
	comprehensive_score: 85,
	overall_risk_assessment: 'LOW RISK'
};

describe('an advanced scan', () => {
	it('simulates progress every 800 ms until perform_advanced_scan answers', async () => {
		const held: ChannelMessage[] = [];
		const shell = installScannerShell({ perform_advanced_scan: (_args, message) => void held.push(message) });
		const store = createScanStore();
		store.setScanMode('advanced');
		store.setAdvancedScanType('memory');
		vi.setSystemTime(new Date('2025-03-01T10:00:00Z'));
		const started = store.startScan();

		const s = store.current;
		expect(s.scanSession).toStrictEqual({
			id: `adv-${Date.parse('2025-03-01T10:00:00Z')}`,
			scan_type: 'memory',
			status: 'running',
			started_at: '2025-03-01T10:00:00.000Z',
			total_files: 0,
			scanned_files: 0,
			threats_found: 0
		});
		expect(s.scanStatus).toMatchObject({ progress: 10, current_file: 'Initializing advanced scan...', estimated_time_remaining: 'Calculating...' });
		expect(payload(held[0])).toStrictEqual({ cmd: 'perform_advanced_scan', scanType: 'memory', targetPaths: null });

		const seen: [number, number, string | null][] = [];
		for (let n = 1; n <= 13; n++) {
			await vi.advanceTimersByTimeAsync(SIMULATION_INTERVAL_MS);
			const status = store.current.scanStatus!;
			seen.push([status.progress, status.scanned_files, status.current_file]);
		}
		expect(seen.slice(0, 5)).toEqual([
			[8, 12, SIMULATED_FILES[1]],
			[16, 24, SIMULATED_FILES[2]],
			[24, 36, SIMULATED_FILES[3]],
			[32, 48, SIMULATED_FILES[0]],
			[40, 60, SIMULATED_FILES[1]]
		]);
		expect(seen.slice(10).map(([p]) => p)).toEqual([88, 90, 90]);

		answer(held[0], { ok: ADVANCED });
		await started;
		await vi.advanceTimersByTimeAsync(SIMULATION_INTERVAL_MS * 3);
		const done = store.current;
		expect(done).toMatchObject({ isScanning: false, advancedScanResults: ADVANCED, memoryResults: ADVANCED.memory_results });
		expect(done.behavioralResults).toEqual([]);
		expect(done.yaraResults).toEqual([]);
		expect(done.scanStatus).toMatchObject({ progress: 100, current_file: 'Complete', scanned_files: 12 * 13 });
		expect(shell.messages).toHaveLength(1);
	});

	it('a failure ends the scan with a console line and no result', async () => {
		installScannerShell({});
		const store = createScanStore();
		store.setScanMode('advanced');
		await store.startScan();
		await vi.advanceTimersByTimeAsync(SIMULATION_INTERVAL_MS * 3);
		expect(store.current).toMatchObject({ isScanning: false, advancedScanResults: null });
		expect(store.current.scanStatus?.progress).toBe(10);
		expect(errors).toHaveBeenCalledWith('Advanced scan failed:', 'command perform_advanced_scan not found');
	});

	it('Stop sends the local id, clears at once, and the result still arrives', async () => {
		const held: ChannelMessage[] = [];
		const shell = installScannerShell({
			perform_advanced_scan: (_args, message) => void held.push(message),
			stop_scan: () => ({ ok: false })
		});
		const store = createScanStore();
		store.setScanMode('advanced');
		const started = store.startScan();
		const id = store.current.scanSession!.id;
		await vi.advanceTimersByTimeAsync(SIMULATION_INTERVAL_MS);
		await store.stopScan();
		expect(store.current).toMatchObject({ isScanning: false, scanStatus: null, scanSession: null });
		expect(payload(shell.messages.find((m) => m.cmd === 'stop_scan')!)).toStrictEqual({ cmd: 'stop_scan', scanId: id });
		expect(id).toMatch(/^adv-\d+$/);

		answer(held[0], { ok: ADVANCED });
		await started;
		expect(store.current).toMatchObject({ isScanning: false, scanStatus: null, advancedScanResults: ADVANCED });
	});

	it('a result that arrives after a newer scan started is dropped', async () => {
		const held: ChannelMessage[] = [];
		installScannerShell({
			perform_advanced_scan: (_args, message) => void held.push(message),
			start_scan: () => ({ ok: scanStatus('s1') }),
			get_scan_status: () => ({ ok: progress('s1', 'scanning') })
		});
		const store = createScanStore();
		store.setScanMode('advanced');
		const advanced = store.startScan();
		store.setScanMode('basic');
		await store.startScan();
		answer(held[0], { ok: ADVANCED });
		await advanced;
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
		expect(store.current).toMatchObject({ isScanning: true, advancedScanResults: null });
		expect(store.current.scanStatus?.id).toBe('s1');
	});
});

describe('loadLastResults', () => {
	it.each([
		{ name: 'stores the last scan', reply: { ok: session('s9', [threat('t1', 'x.exe')]) }, stored: 's9' },
		{ name: 'ignores "no results yet"', reply: { err: 'No scan results available' }, stored: null }
	])('$name', async ({ reply, stored }) => {
		const shell = installScannerShell({ get_scan_results: () => reply });
		const store = createScanStore();
		await store.loadLastResults();
		expect(payload(shell.messages[0])).toStrictEqual({ cmd: 'get_scan_results', scanId: 'last' });
		expect(store.current.scanResults?.id ?? null).toBe(stored);
	});

	it('asks nothing while a scan runs', async () => {
		const shell = installScannerShell({ start_scan: () => ({ ok: scanStatus('s1') }) });
		const store = createScanStore();
		await store.startScan();
		await store.loadLastResults();
		expect(shell.count('get_scan_results')).toBe(0);
	});

	it('drops the answer when a scan started meanwhile', async () => {
		const held: ChannelMessage[] = [];
		installScannerShell({
			get_scan_results: (_args, message) => void held.push(message),
			start_scan: () => ({ ok: scanStatus('s2') })
		});
		const store = createScanStore();
		const loading = store.loadLastResults();
		await store.startScan();
		answer(held[0], { ok: session('s1', [threat('t1', 'x.exe')]) });
		await loading;
		expect(store.current.scanResults).toBeNull();
	});
});

describe('custom folders', () => {
	it.each([
		{ ops: [['add', '/a'], ['add', '/b'], ['add', '/a']], paths: ['/a', '/b'] },
		{ ops: [['add', '/a'], ['add', '/b'], ['remove', '/a']], paths: ['/b'] },
		{ ops: [['remove', '/none']], paths: [] },
		{ ops: [['set', '/c'], ['add', '/c'], ['add', '/d']], paths: ['/c', '/d'] }
	])('$ops gives $paths', ({ ops, paths }) => {
		const store = createScanStore();
		for (const [op, path] of ops) {
			if (op === 'add') store.addCustomPath(path);
			else if (op === 'remove') store.removeCustomPath(path);
			else store.setCustomPaths([path, path]);
		}
		expect(store.current.customPaths).toEqual(paths);
	});
});
