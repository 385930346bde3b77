/** The threat history's and its statistics' commands and the records they answer. */
import { callCommand } from '$lib/api/channel';

export interface ThreatEvent {
	id: string;
	threat_type: string;
	severity: string;
	source: string;
	description: string;
	timestamp: string;
	resolved: boolean;
	resolved_at: string | null;
	action_taken: string | null;
	/** A stand-in shown when no Security log could be read; the statistics never count it. */
	sample: boolean;
	/** Read from the emulated Windows host's Security log: a record of that host. */
	emulated: boolean;
}

export interface HistoryQuery {
	days?: number | null;
	severity?: string | null;
	threat_type?: string | null;
	resolved?: boolean | null;
	limit?: number | null;
}

export interface SeverityCounts {
	low: number;
	medium: number;
	high: number;
	critical: number;
}

export interface TypeCount {
	threat_type: string;
	count: number;
	percentage: number;
}

export interface DailyCount {
	date: string;
	count: number;
	blocked: number;
	resolved: number;
}

export interface HourlyCount {
	hour: number;
	count: number;
}

export interface ThreatTrend {
	direction: string;
	percentage_change: number;
	comparison_period: string;
}

export interface ThreatStats {
	total_threats: number;
	threats_today: number;
	threats_this_week: number;
	threats_this_month: number;
	resolved_threats: number;
	unresolved_threats: number;
	by_severity: SeverityCounts;
	by_type: TypeCount[];
	daily_counts: DailyCount[];
	hourly_distribution: HourlyCount[];
	trend: ThreatTrend;
	/** Some counted event was read from the emulated Windows host's Security log. */
	emulated: boolean;
}

export const getThreatHistory = (query?: HistoryQuery) =>
	callCommand<ThreatEvent[]>('get_threat_history', { query: query ?? null });
export const getThreatStats = () => callCommand<ThreatStats>('get_threat_stats');
