/**
 * The tamper-detection page's state: the five answers it loads, its tab, the open configuration
 * panels, and the actions with what they tell. A failed action changes nothing on the page and
 * says so.
 */
import { dialogs, type Asking } from '$lib/components/dialogs.svelte';
import { plainFailure } from '$lib/utils/fields';
import { saveDialog, savedTo, writeTextFile, type SaveDialogOptions } from '$lib/api/shell';
import * as api from './api';
import { BASELINE_TAKEN_NOW, captureOutcome, runOutcome } from './format';

/** What the page asks of the window and the shell, so tests can answer in its place. */
export interface TamperPageUi {
	tell: Asking['tell'];
	saveDialog(options: SaveDialogOptions): Promise<string | null>;
	writeTextFile(path: string, contents: string): Promise<void>;
}

export const browserUi: TamperPageUi = {
	tell: (options) => dialogs.tell(options),
	saveDialog,
	writeTextFile: (path, contents) => writeTextFile(path, contents)
};

export type Tab = 'dashboard' | 'integrity' | 'anomalies' | 'secure-boot' | 'alerts';

export const CHECK_TYPES = ['FileHash', 'DirectoryHash', 'RegistryKey', 'SystemFile', 'CriticalProcess'];
export const NO_SAMPLES = 'No detector has baseline samples yet, so a detection pass measures nothing.';

export class TamperStore {
	loading = $state(true);
	dashboard = $state.raw<api.TamperDashboard | null>(null);
	checks = $state.raw<api.IntegrityCheck[]>([]);
	detectors = $state.raw<api.AnomalyDetector[]>([]);
	secureBoot = $state.raw<api.SecureBootInfo | null>(null);
	alerts = $state.raw<api.TamperAlert[]>([]);
	tab = $state<Tab>('dashboard');
	configuringCheck = $state<string | null>(null);
	configuringDetector = $state<string | null>(null);
	/** The check whose last run took its first baseline, until the next run or capture. */
	baselineTakenNow = $state<string | null>(null);
	/** The action running now, so its button shows it and is not pressed twice. */
	busy = $state<string | null>(null);

	constructor(private ui: TamperPageUi = browserUi) {}

	/** Whether a check is read on the emulated Windows host. */
	get emulated(): boolean {
		return this.checks.some((c) => c.emulated);
	}

	/** Whether no detector has samples, so a detection pass scores every one 0. */
	get noSamples(): boolean {
		return this.detectors.every((d) => d.baseline_values.length === 0);
	}

	async load() {
		try {
			this.dashboard = await api.getTamperDetectionDashboard();
			this.checks = await api.getIntegrityChecks();
			this.detectors = await api.getAnomalyDetectors();
			this.secureBoot = await api.getSecureBootStatus();
			this.alerts = await api.getTamperAlerts();
		} catch (error) {
			console.error('Failed to load tamper detection data:', error);
		} finally {
			this.loading = false;
		}
	}

	/** Runs `call` as action `key`; a failure is told as `failureText` with the back end's reason in plain words. */
	private async attempt<T>(key: string, failureText: string, call: () => Promise<T>): Promise<{ value: T } | null> {
		this.busy = key;
		let failure: unknown;
		try {
			return { value: await call() };
		} catch (error) {
			console.error(`${failureText}:`, error);
			failure = error;
		} finally {
			this.busy = null;
		}
		await this.ui.tell({ title: failureText, message: plainFailure(failure), tone: 'error' });
		return null;
	}

	async runCheck(checkId: string) {
		const done = await this.attempt(`run-${checkId}`, 'Failed to run integrity check', () =>
			api.runIntegrityCheck(checkId)
		);
		if (!done) return;
		const before = this.checks.find((c) => c.id === checkId);
		await this.load();
		const outcome = runOutcome(done.value, before, this.checks.find((c) => c.id === checkId));
		this.baselineTakenNow = outcome === BASELINE_TAKEN_NOW ? checkId : null;
		await this.ui.tell({ title: `Integrity check completed: ${outcome}` });
	}

	async resolveAlert(alertId: string) {
		if (await this.attempt(`resolve-${alertId}`, 'Failed to resolve alert', () => api.resolveTamperAlert(alertId))) await this.load();
	}

	async captureBaseline() {
		const done = await this.attempt('capture', 'Failed to capture system baseline', api.captureSystemBaseline);
		if (!done) return;
		await this.load();
		this.baselineTakenNow = null;
		await this.ui.tell({ title: captureOutcome(this.checks) });
	}

	async detectAnomalies() {
		const done = await this.attempt('detect', 'Failed to run anomaly detection', api.performAnomalyDetection);
		if (!done) return;
		await this.load();
		const ids = done.value;
		await this.ui.tell({
			title:
				ids.length > 0
					? `Anomaly detection completed. ${ids.length} detectors triggered alerts.`
					: 'Anomaly detection completed. No anomalies detected.'
		});
	}

	async verifyBoot() {
		const done = await this.attempt('verify', 'Failed to verify secure boot', api.getSecureBootStatus);
		if (!done) return;
		this.secureBoot = done.value;
		await this.ui.tell({ title: `Secure Boot verification complete: ${done.value?.status ?? 'Unknown'}` });
	}

	async exportReport() {
		try {
			const path = await this.ui.saveDialog({
				defaultPath: 'tamper-detection-report.json',
				filters: [{ name: 'JSON', extensions: ['json'] }]
			});
			if (!path) return;
			const report = {
				integrityChecks: this.checks,
				anomalyDetectors: this.detectors,
				tamperAlerts: this.alerts,
				secureBootStatus: this.secureBoot,
				exportedAt: new Date().toISOString()
			};
			await this.ui.writeTextFile(path, JSON.stringify(report, null, 2));
			await this.ui.tell({ title: savedTo('Report', path) });
		} catch (error) {
			console.error('Failed to export report:', error);
			await this.ui.tell({ title: 'Failed to export report', message: plainFailure(error), tone: 'error' });
		}
	}
}
