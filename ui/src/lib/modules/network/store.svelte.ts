/**
 * The network page's state: the five lists and records it loads every 5 seconds while it is shown, the
 * Little Snitch panel's tab and filters, and the generated rule-group profile.
 */
import { downloadText } from '$lib/utils/download';
import * as api from './api';
import type { DomainTrustEntry, LittleSnitchProfile, LittleSnitchRule, LittleSnitchStatus, NetworkConnection, NetworkStats } from './api';
import { filterDomains, filterRules, showsSnitchPanel, trustCounts, type PanelTab, type RuleFilter, type TrustFilter } from './view';

export const REFRESH_INTERVAL_MS = 5000;
export const COPIED_MS = 2000;
export const PROFILE_FILE_NAME = 'Halvorix.lsrules';
export const EMULATED_BLOCKED_NOTE = 'the Blocked figure counts records of the emulated firewall\'s log; nothing is blocked on this computer';

export class NetworkPageStore {
	connections = $state.raw<NetworkConnection[]>([]);
	stats = $state.raw<NetworkStats | null>(null);
	status = $state.raw<LittleSnitchStatus | null>(null);
	rules = $state.raw<LittleSnitchRule[]>([]);
	domains = $state.raw<DomainTrustEntry[]>([]);
	loading = $state(true);
	tab = $state<PanelTab>('rules');
	ruleFilter = $state<RuleFilter>('all');
	trustFilter = $state<TrustFilter>('all');
	generating = $state(false);
	profile = $state.raw<LittleSnitchProfile | null>(null);
	copied = $state(false);

	filteredRules = $derived(filterRules(this.rules, this.ruleFilter));
	filteredDomains = $derived(filterDomains(this.domains, this.trustFilter));
	trustCounts = $derived(trustCounts(this.domains));
	showsSnitchPanel = $derived(showsSnitchPanel(this.status, this.rules, this.domains));

	#refresh: ReturnType<typeof setInterval> | null = null;
	#copiedReset: ReturnType<typeof setTimeout> | null = null;
	#stopped = false;

	/** The first load, then one every 5 seconds until stop(). */
	async start(): Promise<void> {
		await this.load();
		if (this.#stopped || this.#refresh !== null) return;
		this.#refresh = setInterval(() => void this.load(), REFRESH_INTERVAL_MS);
	}

	stop(): void {
		this.#stopped = true;
		if (this.#refresh !== null) clearInterval(this.#refresh);
		if (this.#copiedReset !== null) clearTimeout(this.#copiedReset);
		this.#refresh = this.#copiedReset = null;
	}

	/**
	 * All five at once. Without the rules or the domain table the panel still has the rest; without the
	 * connections, the statistics or the status nothing is taken and the page keeps what it showed.
	 */
	async load(): Promise<void> {
		try {
			const [connections, stats, status, rules, domains] = await Promise.all([
				api.getNetworkConnections(),
				api.getNetworkStats(),
				api.getLittleSnitchStatus(),
				api.getLittleSnitchRules().catch((): LittleSnitchRule[] => []),
				api.getLittleSnitchDomainTrust().catch((): DomainTrustEntry[] => [])
			]);
			this.connections = connections;
			this.stats = stats;
			this.status = status;
			this.rules = rules;
			this.domains = domains;
		} catch (error) {
			console.error('Failed to load network data:', error);
		}
		this.loading = false;
	}

	async generateProfile(): Promise<void> {
		if (this.generating) return;
		this.generating = true;
		try {
			this.profile = await api.exportLittleSnitchProfile();
		} catch (error) {
			console.error('Export failed:', error);
		}
		this.generating = false;
	}

	async copyProfile(): Promise<void> {
		if (!this.profile) return;
		try {
			await navigator.clipboard.writeText(this.profile.rules_json);
		} catch (error) {
			console.error('Copy failed:', error);
			return;
		}
		this.copied = true;
		if (this.#copiedReset !== null) clearTimeout(this.#copiedReset);
		this.#copiedReset = setTimeout(() => {
			this.copied = false;
			this.#copiedReset = null;
		}, COPIED_MS);
	}

	downloadProfile(): void {
		if (this.profile) downloadText(PROFILE_FILE_NAME, this.profile.rules_json, 'application/json');
	}
}
