import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SHELL_COMMAND } from '$lib/api/channel';
import type { AdvancedScanResult, DetectedThreat } from '$lib/modules/scanner/api';
import { payload, removeFakeShell } from '$lib/testing/fake-shell';
import { installScannerShell, progress, scanStatus, session, threat } from '$lib/modules/scanner/fake-scanner';

const navigation = vi.hoisted(() => ({ goto: vi.fn() }));
vi.mock('$app/navigation', () => navigation);
vi.mock('$app/paths', () => ({ base: '', asset: (path: string) => path }));

type Svelte = typeof import('svelte');
let svelte: Svelte;
let mounted: ReturnType<Svelte['mount']>[] = [];

// The store lives for the whole page application, so each test loads the modules afresh.
async function render() {
	vi.resetModules();
	svelte = await import('svelte');
	const { default: Page } = await import('../../src/routes/scanner/+page.svelte');
	const { default: ScanWidget } = await import('$lib/modules/scanner/components/ScanWidget.svelte');
	const { default: DialogHost } = await import('$lib/components/DialogHost.svelte');
	const { scanStore } = await import('$lib/modules/scanner/store.svelte');
	const target = document.createElement('div');
	document.body.appendChild(target);
	// The layout's dialog host sits outside the page, as in the application.
	const host = document.createElement('div');
	document.body.appendChild(host);
	mounted = [svelte.mount(Page, { target }), svelte.mount(ScanWidget, { target }), svelte.mount(DialogHost, { target: host })];
	await settle();
	return { root: target, scanStore };
}

// Also lets a transition's animation (stubbed below) run to its end.
async function settle(ms = 0) {
	await vi.advanceTimersByTimeAsync(ms);
	for (let i = 0; i < 3; i++) await vi.advanceTimersByTimeAsync(1);
	svelte.flushSync();
}

const byTestId = (root: ParentNode, id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const allByTestId = (root: ParentNode, id: string) => [...root.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
const text = (el: Element | null) => el?.textContent?.replace(/\s+/g, ' ').trim();
const sideCards = (root: ParentNode) =>
	['last-scan', 'total-scanned', 'threats-blocked'].map((key) => [
		text(byTestId(root, `side-card-${key}`)?.firstElementChild ?? null),
		text(byTestId(root, `side-card-${key}-value`)),
		text(byTestId(root, `side-card-${key}-note`))
	]);
const button = (root: ParentNode, label: string) =>
	[...root.querySelectorAll('button')].find((b) => text(b) === label || b.title === label)!;

async function click(el: HTMLElement) {
	el.click();
	await settle();
}

/** A scan back end with one scan whose threats quarantine turns green. */
function backEnd(statuses: string[]) {
	let poll = 0;
	let threats: DetectedThreat[] = [
		threat('t1', 'HackTool.mimikatz.exe', { file_path: '/scan/mimikatz.exe' }),
		threat('t2', 'Disguised.PE.report.txt', { file_path: '/scan/report.txt', severity: 'medium', status: 'quarantined' })
	];
	let started = false;
	return installScannerShell({
		[SHELL_COMMAND]: () => ({ ok: ['/scan', '/other', '/scan'] }),
		start_custom_scan: () => ((started = true), { ok: scanStatus('s1', 'custom') }),
		get_scan_status: () => {
			const status = statuses[Math.min(poll++, statuses.length - 1)];
			return { ok: progress('s1', status, { progress: 40, scanned_files: 1200, threats_found: 1, current_file: null }) };
		},
		get_scan_results: () => (started ? { ok: session('s1', threats) } : { err: 'No scan results available' }),
		quarantine_threats: () => {
			threats = threats.map((t) => ({ ...t, status: 'quarantined' }));
			return { ok: 1 };
		},
		stop_scan: () => ({ ok: true }),
		get_monitoring_status: () => ({ ok: { is_active: true, last_check: '2025-01-01 00:00:00', total_events: 0, alerts_today: 0 } })
	});
}

beforeEach(() => {
	vi.useFakeTimers();
	// jsdom has no Web Animations: each animation ends on the next timer turn.
	Element.prototype.animate = function () {
		const animation = { onfinish: null as null | (() => void), cancel: () => undefined, currentTime: 0 };
		setTimeout(() => animation.onfinish?.(), 0);
		return animation as unknown as Animation;
	};
	vi.spyOn(console, 'error').mockImplementation(() => undefined);
	document.body.innerHTML = '';
	document.title = 'Halvorix Suite';
});

afterEach(() => {
	for (const component of mounted) svelte.unmount(component);
	mounted = [];
	vi.useRealTimers();
	removeFakeShell();
});

describe('the scanner page', { timeout: 60_000 }, () => {
	it('shows the header, the basic kinds, the side cards and the title', async () => {
		const shell = backEnd(['completed']);
		const { root } = await render();
		expect(document.title).toBe('Malware Scanner - Halvorix Suite');
		expect(text(root)).toContain('Scan your system for malware, viruses, and other threats');
		expect(text(root)).toContain('Real-time Protection Active');
		expect(allByTestId(root, 'scan-kinds')[0].querySelectorAll('button')).toHaveLength(3);
		expect(text(byTestId(root, 'start-scan'))).toBe('Start Quick Scan');
		// No scan yet, so the side cards claim none.
		expect(sideCards(root)).toEqual([
			['Last Scan', 'Never', 'No scan has run yet'],
			['Total Scanned', '0', 'Files scanned in the last scan'],
			['Threats Blocked', '0', 'Quarantined from the last scan']
		]);
		expect(byTestId(root, 'protection-badge')!.dataset.state).toBe('on');
		expect(byTestId(root, 'protection-turn-on')).toBeNull();
		// Page start asks for the protection status and the last results; none yet, so no threat card.
		expect(shell.messages.map(payload)).toStrictEqual([
			{ cmd: 'get_monitoring_status' },
			{ cmd: 'get_scan_results', scanId: 'last' }
		]);
		expect(byTestId(root, 'detected-threats')).toBeNull();
		expect(byTestId(root, 'scan-widget')).toBeNull();
	});

	it('runs a custom scan on chosen folders to its threats and quarantines them all', async () => {
		const shell = backEnd(['counting', 'scanning', 'completed']);
		const { root } = await render();

		await click(byTestId(root, 'scan-kind-custom')!);
		expect(text(byTestId(root, 'no-folders'))).toBe('No folders selected. Click "Add Folder" to choose directories to scan.');
		expect((byTestId(root, 'start-scan') as HTMLButtonElement).disabled).toBe(true);

		await click(byTestId(root, 'add-folder')!);
		expect(allByTestId(root, 'custom-path').map(text)).toEqual(['/scan', '/other']);
		await click(root.querySelector<HTMLElement>('[aria-label="Remove /other"]')!);
		expect(allByTestId(root, 'custom-path').map(text)).toEqual(['/scan']);

		await click(byTestId(root, 'start-scan')!);
		expect(payload(shell.messages.find((m) => m.cmd === 'start_custom_scan')!)).toStrictEqual({
			cmd: 'start_custom_scan',
			targetPaths: ['/scan']
		});
		// Until the first poll answers, the first scan keeps the selection on screen; the widget is already up.
		expect(byTestId(root, 'scan-progress')).toBeNull();
		expect(text(byTestId(root, 'scan-widget-label'))).toBe('Custom Scan');
		expect(text(byTestId(root, 'scan-widget-file'))).toBe('Scanning...');

		await settle(600);
		expect(text(byTestId(root, 'progress-heading'))).toBe('Custom Scan in progress...');
		expect(text(byTestId(root, 'progress-file'))).toBe('Preparing...');
		expect(text(byTestId(root, 'progress-percent'))).toBe('40%');
		expect(text(byTestId(root, 'tile-files'))).toBe('1,200');
		expect(text(byTestId(root, 'tile-threats'))).toBe('1');
		expect(text(byTestId(root, 'tile-remaining'))).toBe('--');
		expect(text(byTestId(root, 'scan-widget-threats'))).toBe('1 threat');
		expect(text(byTestId(root, 'scan-widget-files'))).toBe('1,200 files');

		await settle(1200);
		expect(byTestId(root, 'scan-progress')).toBeNull();
		expect(byTestId(root, 'scan-widget')).toBeNull();
		const card = byTestId(root, 'detected-threats')!;
		expect(text(card)).toContain('2 threats found during the last scan');
		expect(allByTestId(card, 'threat-name').map(text)).toEqual(['HackTool.mimikatz.exe', 'Disguised.PE.report.txt']);
		expect(allByTestId(card, 'threat-severity').map((b) => b.dataset.tone)).toEqual(['red', 'amber']);
		expect(allByTestId(card, 'threat-status').map((b) => b.dataset.tone)).toEqual(['outline', 'green']);
		expect(text(byTestId(root, 'side-card-last-scan-note'))).toBe('Quick Scan - 2 threats found') // the fake back end's session is a quick one;
		expect(text(byTestId(root, 'side-card-total-scanned-value'))).toBe('3');
		expect(text(byTestId(root, 'side-card-threats-blocked-value'))).toBe('1');

		// "Quarantine All" asks first, in the page, naming the files still to move; Cancel moves nothing.
		const confirm = vi.spyOn(window, 'confirm');
		await click(byTestId(root, 'quarantine-all')!);
		expect(text(byTestId(document.body, 'dialog-title'))).toBe('Move 1 file to quarantine?');
		expect(document.activeElement).toBe(byTestId(document.body, 'dialog-cancel'));
		await click(byTestId(document.body, 'dialog-cancel')!);
		expect(byTestId(document.body, 'dialog')).toBeNull();
		expect(shell.count('quarantine_threats')).toBe(0);
		expect(allByTestId(root, 'threat-status').map(text)).toEqual(['detected', 'quarantined']);

		// Escape is a Cancel too.
		await click(byTestId(root, 'quarantine-all')!);
		window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
		await settle();
		expect(byTestId(document.body, 'dialog')).toBeNull();
		expect(shell.count('quarantine_threats')).toBe(0);

		await click(byTestId(root, 'quarantine-all')!);
		await click(byTestId(document.body, 'dialog-accept')!);
		await settle();
		expect(payload(shell.messages.find((m) => m.cmd === 'quarantine_threats')!)).toStrictEqual({ cmd: 'quarantine_threats', threatIds: ['t1'] });
		expect(allByTestId(root, 'threat-status').map((b) => [text(b), b.dataset.tone])).toEqual([
			['quarantined', 'green'],
			['quarantined', 'green']
		]);
		expect(text(byTestId(root, 'side-card-threats-blocked-value'))).toBe('2');
		// Nothing is left to move, so the button goes.
		expect(byTestId(root, 'quarantine-all')).toBeNull();
		expect(confirm).not.toHaveBeenCalled();
	});

	it('says protection is off while the monitor is off, and "Turn on" turns it on', async () => {
		let running = false;
		const shell = installScannerShell({
			get_monitoring_status: () => ({ ok: { is_active: running, last_check: '', total_events: 0, alerts_today: 0 } }),
			start_real_time_monitoring: () => ((running = true), { ok: true })
		});
		const { root } = await render();
		expect(text(byTestId(root, 'protection-label'))).toBe('Real-time protection off');
		expect(text(root)).not.toContain('Protection Active');
		await click(byTestId(root, 'protection-turn-on')!);
		await settle();
		expect(shell.count('start_real_time_monitoring')).toBe(1);
		expect(text(byTestId(root, 'protection-label'))).toBe('Real-time Protection Active');
		expect(byTestId(root, 'protection-turn-on')).toBeNull();
	});

	it('says protection is off when its status cannot be read', async () => {
		installScannerShell({});
		const { root } = await render();
		expect(byTestId(root, 'protection-badge')!.dataset.state).toBe('off');
		expect(text(byTestId(root, 'protection-label'))).toBe('Real-time protection off');
		expect(byTestId(root, 'protection-turn-on')).not.toBeNull();
	});

	it('Stop in the progress view returns to the selection without results', async () => {
		const shell = backEnd(['scanning']);
		const { root, scanStore } = await render();
		scanStore.setScanType('custom');
		scanStore.addCustomPath('/scan');
		await settle();
		await click(byTestId(root, 'start-scan')!);
		await settle(600);
		await click(byTestId(root, 'stop-scan')!);
		expect(byTestId(root, 'scan-progress')).toBeNull();
		expect(byTestId(root, 'start-scan')).not.toBeNull();
		expect(byTestId(root, 'detected-threats')).toBeNull();
		expect(shell.count('stop_scan')).toBe(1);
	});

	it('switches to the advanced kinds and returns to the selection when the advanced scan fails', async () => {
		installScannerShell({});
		const { root } = await render();
		await click(byTestId(root, 'mode-advanced')!);
		expect(byTestId(root, 'mode-advanced')!.getAttribute('aria-pressed')).toBe('true');
		expect(text(byTestId(root, 'start-scan'))).toBe('Start Comprehensive Scan');
		await click(byTestId(root, 'scan-kind-yara')!);
		await click(byTestId(root, 'start-scan')!);
		await settle(1600);
		expect(byTestId(root, 'scan-progress')).toBeNull();
		expect(text(byTestId(root, 'start-scan'))).toBe('Start YARA Rule Scan');
		expect(console.error).toHaveBeenCalledWith('Advanced scan failed:', 'command perform_advanced_scan not found');
	});
});

const ADVANCED: AdvancedScanResult = {
	basic_results: null,
	memory_results: [
		{
			process_id: 4242,
			process_name: 'beacon.exe',
			memory_regions: [],
			detected_signatures: [
				{ signature_id: 'SIG_BEACON', name: 'Cobalt Strike Beacon', offset: 0, pattern: 'beacon', severity: 'critical', description: '' }
			],
			suspicious_patterns: ['Executable memory regions'],
			scan_duration_ms: 17
		}
	],
	behavioral_results: [
		{
			process_id: 7,
			process_name: 'miner',
			behavior_score: 62.4,
			risk_level: 'MEDIUM RISK',
			anomalies: [{ anomaly_type: 'High CPU Usage', severity: 'medium', description: 'CPU at 97%', confidence: 0.85, timestamp: '2025-01-01T00:00:00Z' }],
			recommendations: ['Investigate the process']
		}
	],
	yara_results: [
		{
			rule_id: 'PE_Executable',
			rule_name: 'PE_Executable',
			severity: 'low',
			matches: [{ file_path: '/f.bin', offset: 255, string_identifier: '$mz', string_data: '2 bytes at offset 0xFF' }]
		}
	],
	comprehensive_score: 72,
	overall_risk_assessment: 'MODERATE RISK'
};

describe('advanced results', { timeout: 60_000 }, () => {
	it('shows the score, the summary and one block per analysed process and rule', async () => {
		installScannerShell({ perform_advanced_scan: () => ({ ok: ADVANCED }) });
		const { root } = await render();
		await click(byTestId(root, 'mode-advanced')!);
		await click(byTestId(root, 'start-scan')!);

		expect(text(byTestId(root, 'advanced-score'))).toBe('72/100');
		expect(byTestId(root, 'advanced-risk')!.dataset.tone).toBe('amber');
		expect(allByTestId(root, 'advanced-line').map(text)).toEqual([
			'Memory Scans 1 process',
			'Behavioral Analysis 1 process',
			'YARA Matches 1 match'
		]);
		const memory = text(byTestId(root, 'memory-results'));
		for (const shown of ['beacon.exe', 'PID: 4242', 'Detected Signatures:', 'Cobalt Strike Beacon', '• Executable memory regions', 'Scan duration: 17ms'])
			expect(memory).toContain(shown);
		const behaviour = text(byTestId(root, 'behavioral-results'));
		for (const shown of ['miner', 'MEDIUM RISK', '62/100', 'High CPU Usage', 'CPU at 97%', '85%', '• Investigate the process'])
			expect(behaviour).toContain(shown);
		expect(text(byTestId(root, 'yara-results'))).toContain('/f.bin Offset: 0xff String: $mz = "2 bytes at offset 0xFF"');
	});
});

describe('an advanced scan that examined nothing', { timeout: 60_000 }, () => {
	it('says "Nothing scanned" and shows no score', async () => {
		const nothing: AdvancedScanResult = {
			basic_results: null,
			memory_results: null,
			behavioral_results: null,
			yara_results: null,
			comprehensive_score: null,
			overall_risk_assessment: 'Nothing scanned'
		};
		installScannerShell({ perform_advanced_scan: () => ({ ok: nothing }) });
		const { root } = await render();
		await click(byTestId(root, 'mode-advanced')!);
		await click(byTestId(root, 'scan-kind-yara')!);
		await click(byTestId(root, 'start-scan')!);

		expect(text(byTestId(root, 'advanced-nothing-scanned'))).toBe('Nothing scanned');
		expect(byTestId(root, 'advanced-score')).toBeNull();
		expect(byTestId(root, 'advanced-risk')).toBeNull();
		expect(text(byTestId(root, 'advanced-results'))).not.toMatch(/\/100/);
	});
});

describe('the scan widget', { timeout: 60_000 }, () => {
	it('minimizes, expands, leads to the page and stops the scan', async () => {
		const shell = backEnd(['scanning']);
		const { root, scanStore } = await render();
		scanStore.setScanType('custom');
		scanStore.addCustomPath('/scan');
		await scanStore.startScan();
		await settle(600);

		await click(button(root, 'Minimize'));
		expect(byTestId(root, 'scan-widget')!.dataset.minimized).toBe('true');
		expect(text(byTestId(root, 'scan-widget-expand'))).toBe('Scanning 40% 1 threat');
		await click(byTestId(root, 'scan-widget-expand')!);
		expect(byTestId(root, 'scan-widget-panel')).not.toBeNull();

		await click(button(root, 'View details'));
		expect(navigation.goto).toHaveBeenCalledWith('/scanner');

		await click(button(root, 'Stop scan'));
		expect(byTestId(root, 'scan-widget')).toBeNull();
		expect(shell.count('stop_scan')).toBe(1);
	});
});
