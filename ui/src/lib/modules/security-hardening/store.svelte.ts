/**
 * The security-hardening page's state, made anew each time the page is shown: the dashboard with
 * the lists it summarises, the event list, the outcome of the last verification made here, the
 * region dialog and the two exports.
 */
import { callCommand } from '$lib/api/channel';
import { saveDialog, savedTo, writeTextFile, type DialogFilter, type SaveDialogOptions } from '$lib/api/shell';
import { errorText } from '$lib/errors';
import * as api from './api';
import type { HardeningDashboard, HardeningEvent, MemoryProtectionStatus, RateLimitingStatus, SecureLoggingStatus } from './api';

export type Tab = 'dashboard' | 'memory' | 'logging' | 'rate-limiting' | 'events';

/** What the page asks of the window and the shell, so tests can answer in its place. */
export interface HardeningPageUi {
	alert(message: string): void;
	saveDialog(options: SaveDialogOptions): Promise<string | null>;
	writeTextFile(path: string, contents: string): Promise<void>;
	now(): Date;
}

export const browserUi: HardeningPageUi = {
	alert: (message) => window.alert(message),
	saveDialog,
	writeTextFile: (path, contents) => writeTextFile(path, contents),
	now: () => new Date()
};

const JSON_FILES: DialogFilter[] = [{ name: 'JSON', extensions: ['json'] }];

export interface RegionForm {
	name: string;
	sizeMb: string;
	protection: string;
}

export const PROTECTION_CHOICES = ['R/W', 'R/W, No Exec', 'R/W, Guard', 'Read Only'];

export function emptyRegionForm(): RegionForm {
	return { name: '', sizeMb: '256', protection: 'R/W' };
}

export interface Verification {
	intact: boolean;
	at: Date;
}

export class SecurityHardeningStore {
	loading = $state(true);
	dashboard = $state.raw<HardeningDashboard | null>(null);
	events = $state.raw<HardeningEvent[]>([]);
	memory = $state.raw<MemoryProtectionStatus | null>(null);
	rateLimiting = $state.raw<RateLimitingStatus | null>(null);
	logging = $state.raw<SecureLoggingStatus | null>(null);
	tab = $state<Tab>('dashboard');
	dialogOpen = $state(false);
	form = $state<RegionForm>(emptyRegionForm());
	verification = $state.raw<Verification | null>(null);
	/** When the dashboard shown was read: nothing in the back end updates a figure on its own. */
	readAt = $state.raw<Date | null>(null);

	constructor(private readonly ui: HardeningPageUi = browserUi) {}

	async load(): Promise<void> {
		try {
			this.dashboard = await api.getSecurityHardeningDashboard();
			this.readAt = this.ui.now();
			this.events = await api.getSecurityEvents(50);
			this.memory = await api.getMemoryProtectionStatus();
			this.rateLimiting = await api.getRateLimitingStatus();
			this.logging = await api.getSecureLoggingStatus();
		} catch (error) {
			console.error('Failed to load security hardening data:', error);
		} finally {
			this.loading = false;
		}
	}

	async verifyIntegrity(): Promise<void> {
		try {
			const intact = await api.verifyLogIntegrity();
			this.verification = { intact, at: this.ui.now() };
			this.ui.alert(intact ? 'Log integrity verified successfully' : 'Log integrity check failed! Potential tampering detected.');
		} catch (error) {
			console.error('Failed to verify log integrity:', error);
			this.ui.alert('Failed to verify log integrity');
			return;
		}
		await this.load();
	}

	async testRateLimit(): Promise<void> {
		try {
			const allowed = await api.checkRateLimit('test-client', 'api', null);
			this.ui.alert(allowed ? 'Rate limit check passed' : 'Rate limit exceeded');
		} catch (error) {
			console.error('Failed to check rate limit:', error);
			this.ui.alert('Failed to check rate limit');
		}
	}

	openDialog(): void {
		this.dialogOpen = true;
	}

	closeDialog(): void {
		this.dialogOpen = false;
		this.form = emptyRegionForm();
	}

	/** The back end keeps no regions of its own choosing, so this reports its refusal. */
	async addRegion(): Promise<void> {
		const { name, sizeMb, protection } = this.form;
		let added = false;
		try {
			// Not a typed wrapper: no such command is listed, and the page reports what it answers.
			await callCommand('add_memory_protection_region', { name, sizeMb: Number.parseInt(sizeMb, 10), protection });
			added = true;
		} catch (error) {
			this.ui.alert(`Failed to add memory region: ${errorText(error)}`);
		}
		this.closeDialog();
		if (added) await this.load();
	}

	exportLogs(): Promise<void> {
		return this.exportJson('security-logs.json', () => api.getSecurityEvents(1000), 'logs');
	}

	exportEvents(): Promise<void> {
		const contents = { events: this.events, exportedAt: this.ui.now().toISOString() };
		return this.exportJson('security-events.json', async () => contents, 'events');
	}

	/** Gathers `value`, asks where to write it, and writes it there as indented JSON. */
	private async exportJson(defaultPath: string, value: () => Promise<unknown>, what: 'logs' | 'events'): Promise<void> {
		const label = what === 'logs' ? 'Logs' : 'Events';
		try {
			const contents = JSON.stringify(await value(), null, 2);
			const path = await this.ui.saveDialog({ defaultPath, filters: JSON_FILES });
			if (!path) return;
			await this.ui.writeTextFile(path, contents);
			this.ui.alert(savedTo(label, path));
		} catch (error) {
			console.error(`Failed to export ${what}:`, error);
			this.ui.alert(`Failed to export ${what}`);
		}
	}
}
