/**
 * The analytics page's state, made anew each time the page is shown: the statistics, the recent
 * events of the chosen period, and the load under way. A failed load keeps what is shown.
 */
import * as api from './api';
import type { ThreatEvent, ThreatStats } from './api';
import { HISTORY_LIMIT, largestCount, severityTotal } from './view';

export const EMULATED_HISTORY_NOTE =
	"these events are records of the emulated host's Security log; none of them happened on this computer";

export class AnalyticsStore {
	stats = $state.raw<ThreatStats | null>(null);
	events = $state.raw<ThreatEvent[]>([]);
	loading = $state(true);
	days = $state(14);
	maxDaily = $derived(largestCount(this.stats?.daily_counts ?? []));
	maxHourly = $derived(largestCount(this.stats?.hourly_distribution ?? []));
	severityTotal = $derived(this.stats ? severityTotal(this.stats.by_severity) : 0);
	/** What is shown counts or lists events read from the emulated Windows host. */
	readsEmulatedHost = $derived(this.stats?.emulated === true || this.events.some((event) => event.emulated));

	async load(): Promise<void> {
		this.loading = true;
		try {
			const [stats, events] = await Promise.all([
				api.getThreatStats(),
				api.getThreatHistory({ days: this.days, limit: HISTORY_LIMIT })
			]);
			this.stats = stats;
			this.events = events;
		} catch (error) {
			console.error('Failed to load analytics:', error);
		} finally {
			this.loading = false;
		}
	}

	async choosePeriod(days: number): Promise<void> {
		this.days = days;
		await this.load();
	}
}
