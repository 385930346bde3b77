// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { SeverityCounts } from './api';
import {
	dailyColumn,
	dateLabel,
	eventTime,
	largestCount,
	oneDecimal,
	peakHour,
	ringSegments,
	severityRows,
	showsSamples,
	sortedTypes,
	trendView,
	typeLabel
} from './view';

const hours = (counts: Record<number, number>) => Array.from({ length: 24 }, (_, hour) => ({ hour, count: counts[hour] ?? 0 }));

describe('chart scales', () => {
	it('divide by the largest count, at least 1', () => {
		expect(largestCount([])).toBe(1);
		expect(largestCount([{ count: 0 }, { count: 0 }])).toBe(1);
		expect(largestCount([{ count: 3 }, { count: 7 }])).toBe(7);
	});
});

describe('severity shares', () => {
	it('are parts of the four counts, 0 when there are none', () => {
		const counts: SeverityCounts = { critical: 1, high: 1, medium: 1, low: 0 };
		expect(severityRows(counts).map((row) => [row.label, row.count, oneDecimal(row.share)])).toEqual([
			['Critical', 1, '33.3'],
			['High', 1, '33.3'],
			['Medium', 1, '33.3'],
			['Low', 0, '0.0']
		]);
		expect(severityRows({ critical: 0, high: 0, medium: 0, low: 0 }).map((row) => row.share)).toEqual([0, 0, 0, 0]);
	});

	it('make a ring whose parts start where the earlier ones end', () => {
		const ring = ringSegments({ critical: 1, high: 0, medium: 2, low: 1 });
		expect(ring.map((segment) => [segment.colour, segment.dashArray, segment.dashOffset])).toEqual([
			['#ff3366', '25 75', -0],
			['#f97316', '0 100', -25],
			['#facc15', '50 50', -25],
			['#22c55e', '25 75', -75]
		]);
	});
});

describe('daily columns', () => {
	it('stack resolved, blocked and the rest in per cent of the busiest day', () => {
		const column = dailyColumn({ date: '2024-05-01', count: 4, blocked: 1, resolved: 2 }, 8);
		expect(column.label).toBe('05/01');
		expect(column.other).toBe(1);
		expect(column.heights).toEqual([25, 12.5, 12.5]);
	});

	it('draw a negative rest as zero and never leave their box', () => {
		// Two events, both resolved blocked connections: 2 + 2 counted out of 2.
		const column = dailyColumn({ date: '2024-05-02', count: 2, blocked: 2, resolved: 2 }, 2);
		expect(column.other).toBe(0);
		expect(column.heights).toEqual([100, 0, 0]);
		const total = column.heights.reduce((a, b) => a + b, 0);
		expect(total).toBeLessThanOrEqual(100);
	});

	it('label dates as month and day', () => {
		expect(dateLabel('2024-05-01')).toBe('05/01');
		expect(dateLabel('2024-12-31')).toBe('12/31');
	});
});

describe('the hourly peak', () => {
	it.each([
		[{}, 0],
		[{ 5: 2, 9: 2 }, 5],
		[{ 23: 1 }, 23],
		[{ 0: 1, 12: 3, 13: 3 }, 12]
	])('of %j is %s', (counts, hour) => {
		expect(peakHour(hours(counts))).toBe(hour);
	});
});

describe('threat types', () => {
	it('sort by count, largest first, and read with blanks for underscores', () => {
		const sorted = sortedTypes([
			{ threat_type: 'A', count: 1, percentage: 10 },
			{ threat_type: 'B', count: 5, percentage: 50 },
			{ threat_type: 'C', count: 4, percentage: 40 }
		]);
		expect(sorted.map((entry) => entry.threat_type)).toEqual(['B', 'C', 'A']);
		expect(typeLabel('blocked_connection')).toBe('blocked connection');
		expect(typeLabel('a_b_c')).toBe('a b c');
	});
});

describe('the trend', () => {
	it.each([
		['up', 10, 'up', '+10.0%'],
		['down', -50, 'down', '-50.0%'],
		['stable', 0, 'stable', 'Stable'],
		['sideways', 3, 'stable', 'Stable']
	])('%s by %s reads %s %s', (direction, change, kind, text) => {
		expect(trendView({ direction, percentage_change: change, comparison_period: 'vs. previous 30 days' })).toEqual({
			direction: kind,
			text
		});
	});
});

describe('event times', () => {
	const zone = process.env.TZ;
	beforeEach(() => {
		process.env.TZ = 'UTC';
	});
	afterEach(() => {
		process.env.TZ = zone;
	});

	it('read as short month, day, hours and minutes', () => {
		expect(eventTime('2024-05-01T10:00:00Z')).toBe('May 1, 10:00 AM');
		expect(eventTime('2024-12-31T23:05:00.5Z')).toBe('Dec 31, 11:05 PM');
	});
});

describe('sample events', () => {
	const row = (sample: boolean) => ({
		id: String(sample),
		threat_type: 'other',
		severity: 'low',
		source: '',
		description: '',
		timestamp: '2024-05-01T10:00:00Z',
		resolved: false,
		resolved_at: null,
		action_taken: null,
		sample,
		emulated: false
	});

	it('are told apart from events read from the log', () => {
		expect(showsSamples([])).toBe(false);
		expect(showsSamples([row(false), row(false)])).toBe(false);
		expect(showsSamples([row(false), row(true)])).toBe(true);
	});
});
