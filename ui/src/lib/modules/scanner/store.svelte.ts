/**
 * `scanStore`: the page-side state of a scan, shared by the scanner page and the floating widget, so a
 * scan and its polling outlive the page.
 */
import * as api from './api';
import type {
	AdvancedScanResult,
	MemoryScanResult,
	ProcessBehavior,
	ScanProgress,
	ScanSession,
	ScanStatus,
	YaraMatch
} from './api';
import type { AdvancedScanType, BasicScanType, ScanMode } from './kinds';

export const POLL_INTERVAL_MS = 600;
export const SIMULATION_INTERVAL_MS = 800;

export const SIMULATED_FILES = [
	'Scanning process memory...',
	'Analyzing behavioral patterns...',
	'Running YARA rules...',
	'Computing risk assessment...'
];

export interface ScanStoreState {
	isScanning: boolean;
	scanMode: ScanMode;
	scanType: BasicScanType;
	advancedScanType: AdvancedScanType;
	customPaths: string[];
	scanSession: ScanStatus | null;
	scanStatus: ScanProgress | null;
	scanResults: ScanSession | null;
	/** Kept through the next start (which clears `scanResults`), so the side cards still describe it. */
	lastScan: ScanSession | null;
	advancedScanResults: AdvancedScanResult | null;
	memoryResults: MemoryScanResult[];
	behavioralResults: ProcessBehavior[];
	yaraResults: YaraMatch[];
}

export function initialScanState(): ScanStoreState {
	return {
		isScanning: false,
		scanMode: 'basic',
		scanType: 'quick',
		advancedScanType: 'comprehensive',
		customPaths: [],
		scanSession: null,
		scanStatus: null,
		scanResults: null,
		lastScan: null,
		advancedScanResults: null,
		memoryResults: [],
		behavioralResults: [],
		yaraResults: []
	};
}

const TERMINAL = new Set(['completed', 'stopped']);

const ignore = () => undefined;

const NO_ADVANCED = { advancedScanResults: null, memoryResults: [], behavioralResults: [], yaraResults: [] };

export function createScanStore() {
	// Every change replaces the whole state, so it needs no deep proxy.
	let state = $state.raw<ScanStoreState>(initialScanState());
	const isScanning = $derived(state.isScanning);
	const update = (edit: (s: ScanStoreState) => ScanStoreState) => {
		state = edit(state);
	};
	const patch = (change: Partial<ScanStoreState>) => update((s) => ({ ...s, ...change }));

	// One timer slot for polling or simulation. `run` changes whenever the slot starts or stops, and
	// `scan` with every start, so that an answer that arrives late (after a stop, a restart or the
	// end of polling) cannot end or overwrite the scan that is current now.
	let timer: ReturnType<typeof setInterval> | null = null;
	let run = 0;
	let scan = 0;

	function stopTimer(): void {
		if (timer !== null) clearInterval(timer);
		timer = null;
		run++;
	}

	function startTimer(tick: (run: number, n: number) => void, ms: number): void {
		stopTimer();
		const mine = run;
		let n = 0;
		timer = setInterval(() => tick(mine, ++n), ms);
	}

	async function finishPolling(session: ScanStatus): Promise<void> {
		stopTimer();
		const mine = run;
		try {
			const results = await api.getScanResults(session.id);
			if (mine === run) patch({ scanResults: results, lastScan: results, isScanning: false });
		} catch {
			if (mine === run) patch({ isScanning: false });
		}
	}

	async function poll(mine: number): Promise<void> {
		const session = state.scanSession;
		if (!session) return stopTimer();
		try {
			const status = await api.getScanStatus(session.id);
			if (mine !== run) return;
			patch({ scanStatus: status });
			if (TERMINAL.has(status.status)) await finishPolling(session);
		} catch {
			if (mine !== run) return;
			stopTimer();
			patch({ isScanning: false });
		}
	}

	async function startBasic(s: ScanStoreState, mine: number): Promise<void> {
		if (s.scanType === 'custom' && s.customPaths.length === 0) {
			patch({ isScanning: false });
			return;
		}
		const session =
			s.scanType === 'custom' ? await api.startCustomScan([...s.customPaths]) : await api.startScan(s.scanType);
		if (mine !== scan) return;
		patch({ scanSession: session });
		startTimer((run) => void poll(run), POLL_INTERVAL_MS);
	}

	function simulate(mine: number, n: number): void {
		if (mine !== run) return;
		update((s) =>
			s.scanStatus
				? {
						...s,
						scanStatus: {
							...s.scanStatus,
							progress: Math.min(90, 8 * n),
							scanned_files: 12 * n,
							current_file: SIMULATED_FILES[n % SIMULATED_FILES.length]
						}
					}
				: s
		);
	}

	async function startAdvanced(s: ScanStoreState, mine: number): Promise<void> {
		const id = `adv-${Date.now()}`;
		patch({
			scanSession: {
				id,
				scan_type: s.advancedScanType,
				status: 'running',
				started_at: new Date().toISOString(),
				total_files: 0,
				scanned_files: 0,
				threats_found: 0
			},
			scanStatus: {
				id,
				status: 'running',
				progress: 10,
				scanned_files: 0,
				threats_found: 0,
				current_file: 'Initializing advanced scan...',
				estimated_time_remaining: 'Calculating...'
			}
		});
		startTimer(simulate, SIMULATION_INTERVAL_MS);
		try {
			const result = await api.performAdvancedScan(s.advancedScanType);
			// A stop does not discard the result; only a newer scan does.
			if (mine !== scan) return;
			stopTimer();
			update((cur) => ({
				...cur,
				scanStatus: cur.scanStatus ? { ...cur.scanStatus, progress: 100, current_file: 'Complete' } : null,
				advancedScanResults: result,
				memoryResults: result?.memory_results ?? [],
				behavioralResults: result?.behavioral_results ?? [],
				yaraResults: result?.yara_results ?? [],
				isScanning: false
			}));
		} catch (error) {
			if (mine !== scan) return;
			stopTimer();
			console.error('Advanced scan failed:', error);
			patch({ isScanning: false });
		}
	}

	async function startScan(): Promise<void> {
		const mine = ++scan;
		patch({ isScanning: true, scanResults: null, advancedScanResults: null });
		const s = state;
		try {
			if (s.scanMode === 'advanced') await startAdvanced(s, mine);
			else await startBasic(s, mine);
		} catch (error) {
			if (mine !== scan) return;
			console.error('Failed to start scan:', error);
			patch({ isScanning: false });
		}
	}

	/** The stopped scan as the side cards describe it, unless a newer scan has started meanwhile. */
	async function describeStopped(scanId: string, mine: number): Promise<void> {
		try {
			const results = await api.getScanResults(scanId);
			if (mine === scan) patch({ lastScan: results });
		} catch {
			// The scan was replaced or never held; the cards keep what they showed.
		}
	}

	/**
	 * Clears the view at once; the back end's answer to the stop is not waited for. When it answers
	 * that the scan stopped, the side cards take up the stopped scan.
	 */
	function stopScan(): Promise<void> {
		const session = state.scanSession;
		const mine = scan;
		// A refused stop changes nothing the page could act on.
		const stopping = session
			? api.stopScan(session.id).then((stopped) => (stopped ? describeStopped(session.id, mine) : undefined), ignore)
			: Promise.resolve();
		stopTimer();
		patch({ isScanning: false, scanSession: null, scanStatus: null, ...NO_ADVANCED });
		return stopping;
	}

	async function loadLastResults(): Promise<void> {
		if (state.isScanning) return;
		const mine = scan;
		try {
			const results = await api.getScanResults('last');
			if (mine === scan) patch({ scanResults: results, lastScan: results });
		} catch {
			// No scan has run yet in this run of the program.
		}
	}

	return {
		get current(): ScanStoreState {
			return state;
		},
		get isScanning(): boolean {
			return isScanning;
		},
		setScanMode: (scanMode: ScanMode) => patch({ scanMode }),
		setScanType: (scanType: BasicScanType) => patch({ scanType }),
		setAdvancedScanType: (advancedScanType: AdvancedScanType) => patch({ advancedScanType }),
		setCustomPaths: (customPaths: string[]) => patch({ customPaths: [...new Set(customPaths)] }),
		addCustomPath: (path: string) =>
			update((s) => (s.customPaths.includes(path) ? s : { ...s, customPaths: [...s.customPaths, path] })),
		removeCustomPath: (path: string) =>
			update((s) => ({ ...s, customPaths: s.customPaths.filter((p) => p !== path) })),
		startScan,
		stopScan,
		loadLastResults
	};
}

export type ScanStore = ReturnType<typeof createScanStore>;

/** One per web view, created when the user interface loads. */
export const scanStore = createScanStore();
