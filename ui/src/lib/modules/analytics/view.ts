/** What the analytics page works out from the statistics and events: chart sizes, shares and texts. */
import type { DailyCount, HourlyCount, SeverityCounts, ThreatEvent, ThreatTrend, TypeCount } from './api';

/** The largest count, at least 1, so that bars divide by it safely. */
export function largestCount(entries: readonly { count: number }[]): number {
	return Math.max(1, ...entries.map((entry) => entry.count));
}

export function severityTotal(counts: SeverityCounts): number {
	return counts.critical + counts.high + counts.medium + counts.low;
}

/** A part of a whole in per cent, 0 when there is no whole. */
export function share(count: number, total: number): number {
	return total === 0 ? 0 : (count / total) * 100;
}

export function oneDecimal(value: number): string {
	return value.toFixed(1);
}

export interface SeverityRow {
	key: keyof SeverityCounts;
	label: string;
	colour: string;
	count: number;
	share: number;
}

const SEVERITIES: { key: keyof SeverityCounts; label: string; colour: string }[] = [
	{ key: 'critical', label: 'Critical', colour: '#ff3366' },
	{ key: 'high', label: 'High', colour: '#f97316' },
	{ key: 'medium', label: 'Medium', colour: '#facc15' },
	{ key: 'low', label: 'Low', colour: '#22c55e' }
];

export function severityRows(counts: SeverityCounts): SeverityRow[] {
	const total = severityTotal(counts);
	return SEVERITIES.map(({ key, label, colour }) => ({ key, label, colour, count: counts[key], share: share(counts[key], total) }));
}

export interface RingSegment {
	key: string;
	colour: string;
	dashArray: string;
	dashOffset: number;
}

/** One circle per severity: its share as the dash, starting where the shares before it end. */
export function ringSegments(counts: SeverityCounts): RingSegment[] {
	let drawn = 0;
	return severityRows(counts).map((row) => {
		const segment = { key: row.key, colour: row.colour, dashArray: `${row.share} ${100 - row.share}`, dashOffset: -drawn };
		drawn += row.share;
		return segment;
	});
}

export interface DailyColumn {
	date: string;
	label: string;
	resolved: number;
	blocked: number;
	other: number;
	/** Heights in per cent of the column, top to bottom: resolved, blocked, other. */
	heights: [number, number, number];
}

/**
 * A day's column. An event both resolved and blocked counts in both, so "other" may come out
 * below zero: it is drawn as zero, and the parts are cut so the column never leaves its box.
 */
export function dailyColumn(day: DailyCount, maxDaily: number): DailyColumn {
	const other = Math.max(0, day.count - day.resolved - day.blocked);
	let room = 100;
	const part = (value: number) => {
		const height = Math.min(room, Math.max(0, (value / maxDaily) * 100));
		room -= height;
		return height;
	};
	const heights: [number, number, number] = [part(day.resolved), part(day.blocked), part(other)];
	return { date: day.date, label: dateLabel(day.date), resolved: day.resolved, blocked: day.blocked, other, heights };
}

/** "2024-05-01" as "05/01". */
export function dateLabel(date: string): string {
	return date.split('-').slice(1).join('/');
}

/** The hour with the most events, the earliest on ties, 0 when there are none. */
export function peakHour(hours: readonly HourlyCount[]): number {
	let peak: HourlyCount | null = null;
	for (const entry of hours) if (!peak || entry.count > peak.count) peak = entry;
	return peak && peak.count > 0 ? peak.hour : 0;
}

export function sortedTypes(types: readonly TypeCount[]): TypeCount[] {
	return [...types].sort((a, b) => b.count - a.count);
}

export function typeLabel(type: string): string {
	return type.replaceAll('_', ' ');
}

export interface TrendView {
	direction: 'up' | 'down' | 'stable';
	text: string;
}

export function trendView(trend: ThreatTrend): TrendView {
	const change = oneDecimal(trend.percentage_change);
	if (trend.direction === 'up') return { direction: 'up', text: `+${change}%` };
	if (trend.direction === 'down') return { direction: 'down', text: `${change}%` };
	return { direction: 'stable', text: 'Stable' };
}

/** "May 1, 10:00 AM" in the user's own time zone. */
export function eventTime(timestamp: string): string {
	return new Date(timestamp).toLocaleString('en-US', { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

export function severityTextClass(severity: string): string {
	switch (severity) {
		case 'critical':
			return 'text-rose-800 dark:text-[#ff3366]';
		case 'high':
			return 'text-orange-800 dark:text-orange-400';
		case 'medium':
			return 'text-yellow-800 dark:text-yellow-400';
		case 'low':
			return 'text-green-800 dark:text-green-400';
		default:
			return 'text-muted-foreground';
	}
}

export const PERIODS = [
	{ days: 7, label: 'Last 7 days' },
	{ days: 14, label: 'Last 14 days' },
	{ days: 30, label: 'Last 30 days' },
	{ days: 90, label: 'Last 90 days' }
];

/** Said beside the events table while it shows sample events instead of ones read from a log. */
export const SAMPLE_NOTICE = 'Sample events: no Security log could be read';

export function showsSamples(rows: readonly ThreatEvent[]): boolean {
	return rows.some((event) => event.sample);
}

/** The events the table shows: the first fifteen, newest first as received. */
export const TABLE_ROWS = 15;
/** The events the page asks for. */
export const HISTORY_LIMIT = 50;
