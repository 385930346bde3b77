/**
 * The security-hardening page's state, made anew each time the page is shown: the dashboard with
 * the lists it summarises, the event list, the outcome of the last verification made here, the
 * region dialog and the two exports.
 */
import { callCommand } from '$lib/api/channel';
import { saveDialog, savedTo, writeTextFile, type DialogFilter, type SaveDialogOptions } from '$lib/api/shell';
import { dialogs, type Asking } from '$lib/components/dialogs.svelte';
import { errorText } from '$lib/errors';
import * as api from './api';
import type { HardeningDashboard, HardeningEvent, MemoryProtectionStatus, RateLimitingStatus, SecureLoggingStatus } from './api';

export type Tab = 'dashboard' | 'memory' | 'logging' | 'rate-limiting' | 'events';

/** What the page asks of the window and the shell, so tests can answer in its place. */
export interface HardeningPageUi {
	tell: Asking['tell'];
	saveDialog(options: SaveDialogOptions): Promise<string | null>;
	writeTextFile(path: string, contents: string): Promise<void>;
	now(): Date;
}

export const browserUi: HardeningPageUi = {
	tell: (options) => dialogs.tell(options),
	saveDialog,
	writeTextFile: (path, contents) => writeTextFile(path, contents),
	now: () => new Date()
};

const JSON_FILES: DialogFilter[] = [{ name: 'JSON', extensions: ['json'] }];

/** Why "Add Memory Region" is shown disabled: the back end keeps no regions of the user's choosing. */
export const ADD_REGION_UNAVAILABLE = 'Not available: this version cannot add a memory region to watch';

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
			await this.ui.tell(
				intact
					? { title: 'Log integrity verified successfully' }
					: { title: 'Log integrity check failed', message: 'Potential tampering detected.', tone: 'error' }
			);
		} catch (error) {
			console.error('Failed to verify log integrity:', error);
			await this.ui.tell({ title: 'Failed to verify log integrity', tone: 'error' });
			return;
		}
		await this.load();
	}

	async testRateLimit(): Promise<void> {
		try {
			const allowed = await api.checkRateLimit('test-client', 'api', null);
			await this.ui.tell({ title: allowed ? 'Rate limit check passed' : 'Rate limit exceeded' });
		} catch (error) {
			console.error('Failed to check rate limit:', error);
			await this.ui.tell({ title: 'Failed to check rate limit', tone: 'error' });
		}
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
			await this.ui.tell({ title: savedTo(label, path) });
		} catch (error) {
			console.error(`Failed to export ${what}:`, error);
			await this.ui.tell({ title: `Failed to export ${what}`, tone: 'error' });
		}
	}
}
