/**
 * The tamper-detection page's state: the five answers it loads, its tab, the add form and the
 * open configuration panels, and the actions with their alerts. A failed action changes nothing
 * on the page and says so.
 */
import { saveDialog, savedTo, writeTextFile, type SaveDialogOptions } from '$lib/api/shell';
import * as api from './api';
import { BASELINE_TAKEN_NOW, captureOutcome, runOutcome } from './format';
import * as unhandled from './unhandled-commands';

/** What the page asks of the window and the shell, so tests can answer in its place. */
export interface TamperPageUi {
	alert(message: string): void;
	saveDialog(options: SaveDialogOptions): Promise<string | null>;
	writeTextFile(path: string, contents: string): Promise<void>;
}

export const browserUi: TamperPageUi = {
	alert: (message) => window.alert(message),
	saveDialog,
	writeTextFile: (path, contents) => writeTextFile(path, contents)
};

export type Tab = 'dashboard' | 'integrity' | 'anomalies' | 'secure-boot' | 'alerts';

export const CHECK_TYPES = ['FileHash', 'DirectoryHash', 'RegistryKey', 'SystemFile', 'CriticalProcess'];
export const NOT_SAVED = 'Configuration not saved: these settings cannot be changed';
export const NO_SAMPLES = 'No detector has baseline samples yet, so a detection pass measures nothing.';

const emptyForm = () => ({ name: '', targetPath: '', checkType: 'FileHash' });

export class TamperStore {
	loading = $state(true);
	dashboard = $state.raw<api.TamperDashboard | null>(null);
	checks = $state.raw<api.IntegrityCheck[]>([]);
	detectors = $state.raw<api.AnomalyDetector[]>([]);
	secureBoot = $state.raw<api.SecureBootInfo | null>(null);
	alerts = $state.raw<api.TamperAlert[]>([]);
	tab = $state<Tab>('dashboard');
	showAddForm = $state(false);
	form = $state(emptyForm());
	configuringCheck = $state<string | null>(null);
	configuringDetector = $state<string | null>(null);
	/** The check whose last run took its first baseline, until the next run or capture. */
	baselineTakenNow = $state<string | null>(null);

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

	/** Runs `call`; on failure writes the console text and shows `failureText`. */
	private async attempt<T>(consoleText: string, failureText: string, call: () => Promise<T>): Promise<{ value: T } | null> {
		try {
			return { value: await call() };
		} catch (error) {
			console.error(consoleText, error);
			this.ui.alert(failureText);
			return null;
		}
	}

	async runCheck(checkId: string) {
		const done = await this.attempt('Failed to run integrity check:', 'Failed to run integrity check', () =>
			api.runIntegrityCheck(checkId)
		);
		if (!done) return;
		const before = this.checks.find((c) => c.id === checkId);
		await this.load();
		const outcome = runOutcome(done.value, before, this.checks.find((c) => c.id === checkId));
		this.baselineTakenNow = outcome === BASELINE_TAKEN_NOW ? checkId : null;
		this.ui.alert(`Integrity check completed: ${outcome}`);
	}

	async resolveAlert(alertId: string) {
		if (await this.attempt('Failed to resolve alert:', 'Failed to resolve alert', () => api.resolveTamperAlert(alertId))) await this.load();
	}

	async captureBaseline() {
		const done = await this.attempt('Failed to capture baseline:', 'Failed to capture system baseline', api.captureSystemBaseline);
		if (!done) return;
		await this.load();
		this.baselineTakenNow = null;
		this.ui.alert(captureOutcome(this.checks));
	}

	async detectAnomalies() {
		const done = await this.attempt('Failed to run anomaly detection:', 'Failed to run anomaly detection', api.performAnomalyDetection);
		if (!done) return;
		await this.load();
		const ids = done.value;
		this.ui.alert(
			ids.length > 0
				? `Anomaly detection completed. ${ids.length} detectors triggered alerts.`
				: 'Anomaly detection completed. No anomalies detected.'
		);
	}

	async verifyBoot() {
		const done = await this.attempt('Failed to verify secure boot:', 'Failed to verify secure boot', api.getSecureBootStatus);
		if (!done) return;
		this.secureBoot = done.value;
		this.ui.alert(`Secure Boot verification complete: ${done.value?.status ?? 'Unknown'}`);
	}

	/** A failed add keeps the form as the user filled it. */
	async addCheck() {
		const f = this.form;
		const done = await this.attempt('Failed to add integrity check:', 'Failed to add integrity check', () =>
			unhandled.addIntegrityCheck(f.name, f.targetPath, f.checkType)
		);
		if (!done) return;
		this.showAddForm = false;
		this.form = emptyForm();
		await this.load();
	}

	async toggleCheck(check: api.IntegrityCheck) {
		const done = await this.attempt('Failed to change integrity check:', 'Failed to change integrity check', () =>
			unhandled.toggleIntegrityCheck(check.id, !check.enabled)
		);
		if (done) await this.load();
	}

	async toggleDetector(detector: api.AnomalyDetector) {
		const done = await this.attempt('Failed to change anomaly detector:', 'Failed to change anomaly detector', () =>
			unhandled.toggleAnomalyDetector(detector.id, !detector.enabled)
		);
		if (done) await this.load();
	}

	/** Nothing can change these settings, so Save closes the panel and says so. */
	saveConfiguration(kind: 'check' | 'detector') {
		if (kind === 'check') this.configuringCheck = null;
		else this.configuringDetector = null;
		this.ui.alert(NOT_SAVED);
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
			this.ui.alert(savedTo('Report', path));
		} catch (error) {
			console.error('Failed to export report:', error);
			this.ui.alert('Failed to export report');
		}
	}
}
