/** The dashboard's own state: the host facts, which assistant keys are stored, the briefing card and the refresh. */
import { fetchSharedStores } from '$lib/stores/refresh';
import type { SystemInfo } from './api';
import { BriefingCard } from './briefing.svelte';
import { loadKeyFlags, loadSystemInfo, type KeyFlags } from './system';

export class DashboardStore {
	/** Until the host facts answer, and while a refresh runs: the score card shows its placeholder. */
	loading = $state(true);
	systemInfo = $state.raw<SystemInfo | null>(null);
	keys = $state.raw<KeyFlags>({ voice: false, ai: false });
	readonly briefing = new BriefingCard();

	/** The key checks wait for the host facts, so that the score shows as soon as they are in. */
	async load(): Promise<void> {
		this.systemInfo = await loadSystemInfo();
		this.loading = false;
		this.keys = await loadKeyFlags();
	}

	async refresh(): Promise<void> {
		this.loading = true;
		try {
			await fetchSharedStores();
		} finally {
			this.loading = false;
		}
	}

	/** Stops a narration still playing when the page goes away. */
	dispose(): void {
		this.briefing.stop();
	}
}
