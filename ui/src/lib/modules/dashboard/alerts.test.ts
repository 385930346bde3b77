// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ThreatAlert } from '$lib/stores/api';
import { confidenceLevel, confidenceText, filterAlerts, hiddenLine, percent } from './alerts';

function alert(id: string, confidence: number | null, resolved = false): ThreatAlert {
	return {
		id,
		title: id,
		description: '',
		severity: 'high',
		source: 'test',
		timestamp: '2026-01-01T00:00:00Z',
		resolved,
		confidence: confidence as number,
		dedupe_key: null
	};
}

describe('threat-alert filter', () => {
	it('hides one unresolved alert of confidence 0.4 at 0.5 and names it without an "s"', () => {
		const view = filterAlerts([alert('a', 0.4)], 0.5);
		expect(view.shown).toEqual([]);
		expect(view.hidden).toBe(1);
		expect(hiddenLine(view.hidden)).toBe('1 low-confidence alert hidden');
	});

	it.each([
		[0, ['sure', 'high', 'mid', 'low'], 0],
		[0.5, ['sure', 'high', 'mid'], 1],
		[0.7, ['sure', 'high', 'mid'], 1],
		[0.8, ['sure', 'high'], 2],
		[1, ['sure'], 3]
	])('at %d shows %j and hides %i, leaving resolved alerts out', (min, shown, hidden) => {
		const alerts = [alert('sure', null), alert('high', 0.9), alert('mid', 0.7), alert('low', 0.3), alert('done', 0.9, true)];
		const view = filterAlerts(alerts, min);
		expect(view.shown.map((a) => a.id)).toEqual(shown);
		expect(view.hidden).toBe(hidden);
	});

	it('pluralises the hidden line from two on', () => {
		expect(hiddenLine(2)).toBe('2 low-confidence alerts hidden');
		expect(hiddenLine(0)).toBe('0 low-confidence alerts hidden');
	});

	it.each([
		[1, 'High'],
		[0.9, 'High'],
		[0.89, 'Medium'],
		[0.7, 'Medium'],
		[0.69, 'Low'],
		[0, 'Low']
	])('calls a confidence of %d %s', (confidence, level) => {
		expect(confidenceLevel(confidence)).toBe(level);
	});

	it('writes the level and the whole percentage, or nothing without a confidence', () => {
		expect(confidenceText(alert('a', 0.754))).toBe('Medium (75%)');
		expect(confidenceText(alert('a', null))).toBeNull();
		expect(percent(0.5)).toBe('50%');
	});
});
