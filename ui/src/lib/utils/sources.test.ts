import { describe, expect, it } from 'vitest';
import { configured, measured, NOT_MEASURED } from './sources';

describe('value sources', () => {
	it('labels configured values and refuses to show an absent measurement as a figure', () => {
		expect(configured('90 days')).toBe('90 days (configured)');
		expect(measured<number>(null, (v) => `${v} MB`)).toBe(NOT_MEASURED);
		expect(measured<number>(undefined, (v) => `${v} MB`)).toBe(NOT_MEASURED);
		expect(measured(0, (v) => `${v} MB`)).toBe('0 MB');
	});
});
