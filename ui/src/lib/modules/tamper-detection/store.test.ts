import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { AnomalyDetector, IntegrityCheck, TamperDashboard } from './api';
import { intervalText, lastTime, missingBaselines, shortHash, statusTone } from './format';
import { TamperStore, type TamperPageUi } from './store.svelte';

const DASHBOARD: TamperDashboard = {
	integrity_checks_total: 3,
	integrity_checks_passing: 0,
	anomaly_detectors_active: 3,
	anomaly_detectors_alerting: 0,
	tamper_alerts_total: 0,
	tamper_alerts_unresolved: 0,
	secure_boot_enabled: false,
	system_baseline_valid: false,
	recent_events: 0
};

const CHECK: IntegrityCheck = {
	id: 'boot-config-integrity',
	name: 'Boot Configuration Integrity',
	target_path: 'C:\\boot.ini',
	check_type: 'SystemFile',
	expected_hash: '',
	last_check: '2026-12-17T10:00:00Z',
	status: 'Unknown',
	check_interval: 1800,
	enabled: true,
	emulated: true,
	read_failure: null
};

const DETECTOR: AnomalyDetector = {
	id: 'network-anomaly',
	name: 'Network Traffic Monitor',
	detector_type: 'NetworkTraffic',
	target: 'all',
	threshold: 3,
	baseline_values: [],
	last_detection: '2026-12-17T10:00:00Z',
	status: 'Learning',
	sensitivity: 0.7,
	enabled: true
};

const LOADED: Record<string, Reply> = {
	get_tamper_detection_dashboard: { ok: DASHBOARD },
	get_integrity_checks: { ok: [CHECK] },
	get_anomaly_detectors: { ok: [DETECTOR] },
	get_secure_boot_status: { ok: { status: 'Unknown' } },
	get_tamper_alerts: { ok: [] }
};

/** The loads answered as LOADED, the rest from `more`; anything else fails as an unknown command. */
function backEnd(more: Record<string, Reply> = {}) {
	const answers = { ...LOADED, ...more };
	return installFakeShell((message: ChannelMessage) => answers[message.cmd] ?? { err: `Unknown command: ${message.cmd}` });
}

function fakeUi(save: string | null = null) {
	const seen = { alerts: [] as string[], written: [] as [string, string][] };
	const ui: TamperPageUi = {
		tell: async ({ title, message }) => void seen.alerts.push(message ? `${title} | ${message}` : title),
		saveDialog: async () => save,
		writeTextFile: async (path, contents) => void seen.written.push([path, contents])
	};
	return { ui, seen };
}

async function loadedStore(ui: TamperPageUi) {
	const store = new TamperStore(ui);
	await store.load();
	return store;
}

afterEach(() => {
	removeFakeShell();
	vi.restoreAllMocks();
});

describe('actions', () => {
	it('Verify Boot keeps the new answer without reloading, and names its failure', async () => {
		const shell = backEnd();
		const { ui, seen } = fakeUi();
		const store = await loadedStore(ui);
		await store.verifyBoot();
		expect(seen.alerts).toEqual(['Secure Boot verification complete: Unknown']);
		expect(shell.count('get_tamper_detection_dashboard')).toBe(1);
		vi.spyOn(console, 'error').mockImplementation(() => {});
		backEnd({ get_secure_boot_status: { err: 'Secure Boot state cannot be read' } });
		await store.verifyBoot();
		expect(seen.alerts.at(-1)).toBe('Failed to verify secure boot | Secure Boot state cannot be read');
		expect(store.busy).toBeNull();
	});

	it('a detection pass names how many detectors alerted', async () => {
		backEnd({ perform_anomaly_detection: { ok: ['a', 'b'] } });
		const { ui, seen } = fakeUi();
		const store = await loadedStore(ui);
		await store.detectAnomalies();
		expect(seen.alerts).toEqual(['Anomaly detection completed. 2 detectors triggered alerts.']);
		expect(store.noSamples).toBe(true);
	});

	it('exports the lists in order, and nothing when the dialog is cancelled', async () => {
		backEnd();
		const picked = fakeUi('/tmp/report.json');
		const store = await loadedStore(picked.ui);
		await store.exportReport();
		const [[path, text]] = picked.seen.written;
		expect(path).toBe('/tmp/report.json');
		expect(Object.keys(JSON.parse(text))).toEqual(['integrityChecks', 'anomalyDetectors', 'tamperAlerts', 'secureBootStatus', 'exportedAt']);
		expect(text).toContain('\n  "integrityChecks"');
		expect(picked.seen.alerts).toEqual(['Report exported to /tmp/report.json']);
		const cancelled = fakeUi(null);
		await new TamperStore(cancelled.ui).exportReport();
		expect(cancelled.seen).toEqual({ alerts: [], written: [] });
	});
});

describe('baselines', () => {
	const HASH = 'ab'.repeat(32);
	const LSASS: IntegrityCheck = {
		...CHECK,
		id: 'critical-process-integrity',
		target_path: 'lsass.exe',
		check_type: 'CriticalProcess',
		emulated: false,
		read_failure: 'lsass.exe is not running'
	};

	it.each([
		['a check without a reference says its baseline was taken', '', 'Baseline taken now', CHECK.id],
		['a check with a reference answers its status', HASH, 'Valid', null]
	])('%s', async (_, hashBefore, shown, marked) => {
		backEnd({ get_integrity_checks: { ok: [{ ...CHECK, expected_hash: hashBefore }] } });
		const { ui, seen } = fakeUi();
		const store = await loadedStore(ui);
		backEnd({
			run_integrity_check: { ok: 'Valid' },
			get_integrity_checks: { ok: [{ ...CHECK, expected_hash: HASH, status: 'Valid', last_check: '2026-12-17T10:05:00Z' }] }
		});
		await store.runCheck(CHECK.id);
		expect(seen.alerts).toEqual([`Integrity check completed: ${shown}`]);
		expect(store.baselineTakenNow).toBe(marked);
	});

	it.each([
		['every target read', [{ ...CHECK, expected_hash: HASH, status: 'Valid' }], 'System baseline captured successfully'],
		[
			'a target not read',
			[{ ...CHECK, expected_hash: HASH, status: 'Valid' }, LSASS],
			'System baseline captured, but not for every target: lsass.exe is not running'
		]
	])('a capture with %s says so', async (_, checks, shown) => {
		backEnd({ capture_system_baseline: { ok: null }, get_integrity_checks: { ok: checks } });
		const { ui, seen } = fakeUi();
		const store = await loadedStore(ui);
		await store.captureBaseline();
		expect(seen.alerts).toEqual([shown]);
	});

	it('names the targets that have no baseline, and why', () => {
		const kept = { ...CHECK, expected_hash: HASH, read_failure: 'C:\\boot.ini does not exist' };
		const disabled = { ...CHECK, id: 'off', enabled: false };
		expect(missingBaselines([kept, LSASS, { ...CHECK, target_path: 'C:\\new.ini' }, disabled])).toEqual([
			'No baseline for lsass.exe (lsass.exe is not running)',
			'No baseline for C:\\new.ini'
		]);
	});
});

describe('format', () => {
	it('shows what never happened as Never and the interval as configuration', () => {
		expect(lastTime(null)).toBe('Never');
		expect(lastTime('2026-12-17T10:00:00Z')).toBe(new Date('2026-12-17T10:00:00Z').toLocaleString());
		expect(intervalText(1800)).toBe('30 minutes (configured)');
	});

	it('shows hashes and badge tones', () => {
		expect(shortHash('')).toBe('...');
		expect(shortHash('0123456789abcdef0123')).toBe('0123456789abcdef...');
		expect([statusTone('Valid'), statusTone('Modified'), statusTone('AccessDenied'), statusTone('Odd')]).toEqual([
			'good',
			'bad',
			'warn',
			'neutral'
		]);
	});
});
