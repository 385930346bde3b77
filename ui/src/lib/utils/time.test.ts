// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { formatRelativeTime } from './time';

const NOW = Date.UTC(2025, 5, 15, 12, 0, 0);
const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;

describe('formatRelativeTime', () => {
	it.each([
		[0, 'Just now'],
		[59 * S, 'Just now'],
		[60 * S, '1 minute ago'],
		[119 * S, '1 minute ago'],
		[5 * M, '5 minutes ago'],
		[59 * M + 59 * S, '59 minutes ago'],
		[1 * H, '1 hour ago'],
		[2 * H, '2 hours ago'],
		[23 * H + 59 * M, '23 hours ago'],
		[1 * D, '1 day ago'],
		[6 * D, '6 days ago'],
		[7 * D - 1, '6 days ago']
	])('%i ms ago reads %j', (age, expected) => {
		expect(formatRelativeTime(new Date(NOW - age).toISOString(), NOW)).toBe(expected);
	});

	it.each([7 * D, 40 * D, 400 * D])('%i ms ago gives the date in the locale format', (age) => {
		const then = new Date(NOW - age);
		expect(formatRelativeTime(then.toISOString(), NOW)).toBe(then.toLocaleDateString());
		expect(formatRelativeTime(then.toISOString(), NOW)).not.toMatch(/ago/);
	});

	it('accepts a Date and an epoch number as well as RFC 3339 text', () => {
		expect(formatRelativeTime(new Date(NOW - 3 * H), NOW)).toBe('3 hours ago');
		expect(formatRelativeTime(NOW - 3 * M, NOW)).toBe('3 minutes ago');
		expect(formatRelativeTime('2025-06-15T10:00:00Z', NOW)).toBe('2 hours ago');
	});
});
