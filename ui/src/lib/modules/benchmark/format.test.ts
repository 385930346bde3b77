// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { categoryDifference, differenceLabel, formatCount, tierOf } from './format';

describe('benchmark tiers', () => {
	it.each([
		[100, 'Elite', 'green'],
		[90, 'Elite', 'green'],
		[89, 'Above Average', 'emerald'],
		[75, 'Above Average', 'emerald'],
		[74, 'Average', 'yellow'],
		[50, 'Average', 'yellow'],
		[49, 'Below Average', 'orange'],
		[25, 'Below Average', 'orange'],
		[24, 'Needs Work', 'red'],
		[0, 'Needs Work', 'red']
	])('percentile %i is %s (%s)', (percentile, label, tone) => {
		expect(tierOf(percentile)).toEqual({ label, tone });
	});
});

describe('category differences', () => {
	it.each([
		[40, 55, 'below', '-15', false],
		[70, 55, 'above', '+15', true],
		[55, 55, 'above', '0', true]
	] as const)('%i against %i (%s) shows %s', (your_value, average_value, status, text, above) => {
		expect(categoryDifference({ name: 'Firewall', your_value, average_value, status })).toEqual({ text, above });
	});

	it.each([
		[40, 55, 'below', '-15 pts'],
		[70, 55, 'above', '+15 pts'],
		[56, 55, 'above', '+1 pt'],
		[54, 55, 'below', '-1 pt'],
		[55, 55, 'above', '0 pts']
	] as const)('%i against %i (%s) is labelled %s', (your_value, average_value, status, label) => {
		expect(differenceLabel({ name: 'Firewall', your_value, average_value, status })).toBe(label);
	});

	it('writes a count in the number format of the locale', () => {
		expect(formatCount(2847, 'en-US')).toBe('2,847');
		expect(formatCount(2847, 'de-DE')).toBe('2.847');
	});
});
