import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { removeFakeShell } from '$lib/testing/fake-shell';
import { installScannerShell, progress, scanStatus, session, threat } from './fake-scanner';
import { POLL_INTERVAL_MS, createScanStore } from './store.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
	vi.useRealTimers();
	removeFakeShell();
});

describe("the store's last scan", () => {
	it('is the ended scan, and stays while the next one runs', async () => {
		let next = 0;
		installScannerShell({
			start_scan: () => ({ ok: scanStatus(`s${++next}`) }),
			get_scan_status: (args) => ({ ok: progress(String(args.scanId), args.scanId === 's1' ? 'completed' : 'scanning') }),
			get_scan_results: (args) => ({ ok: session(String(args.scanId), [threat('t1', 'x.exe')]) })
		});
		const store = createScanStore();
		expect(store.current.lastScan).toBeNull();
		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
		expect(store.current.lastScan?.id).toBe('s1');

		await store.startScan();
		await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
		expect(store.current).toMatchObject({ isScanning: true, scanResults: null });
		expect(store.current.lastScan?.id).toBe('s1');
	});

	it('follows a reload of the last results, as after a quarantine', async () => {
		let status = 'detected';
		installScannerShell({ get_scan_results: () => ({ ok: session('s9', [threat('t1', 'x.exe', { status })]) }) });
		const store = createScanStore();
		await store.loadLastResults();
		expect(store.current.lastScan?.threats[0].status).toBe('detected');
		status = 'quarantined';
		await store.loadLastResults();
		expect(store.current.lastScan?.threats[0].status).toBe('quarantined');
	});
});
