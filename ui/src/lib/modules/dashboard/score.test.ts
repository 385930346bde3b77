// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Improvement } from '$lib/stores/api';
import {
	RING_CIRCUMFERENCE,
	breakdownRows,
	improvementHints,
	improvementTarget,
	possibleLine,
	ringGlow,
	ringOffset,
	ringView,
	scoreColour
} from './score';

function improvement(id: string, points: number, category = 'firewall', action = 'navigate'): Improvement {
	return { id, title: id, description: '', points, category, action, difficulty: 'easy' };
}

describe('score ring', () => {
	it.each([
		[100, '#00ff88'],
		[80, '#00ff88'],
		[79, '#eab308'],
		[60, '#eab308'],
		[59, '#ffaa00'],
		[40, '#ffaa00'],
		[39, '#ff0044'],
		[0, '#ff0044']
	])('colours a score of %i with %s', (score, colour) => {
		expect(scoreColour(score)).toBe(colour);
	});

	it.each([
		[0, RING_CIRCUMFERENCE],
		[25, RING_CIRCUMFERENCE * 0.75],
		[85, RING_CIRCUMFERENCE * 0.15],
		[100, 0]
	])('leaves score %i of the circle drawn', (score, offset) => {
		expect(ringOffset(score)).toBeCloseTo(offset, 9);
	});

	it('draws a circle of radius 80', () => {
		expect(RING_CIRCUMFERENCE).toBeCloseTo(502.6548, 3);
	});

	it('shows 0 and "--" without a score, and the record otherwise', () => {
		expect(ringView(null)).toMatchObject({ score: 0, grade: '--', colour: '#ff0044', offset: RING_CIRCUMFERENCE });
		const view = ringView({ score: 85, grade: 'A', breakdown: null as never, improvements: [] });
		expect(view).toMatchObject({ score: 85, grade: 'A', colour: '#00ff88' });
	});

	it('glows in the ring colour at alpha 0x33, fading out at 70 %', () => {
		expect(ringGlow('#eab308')).toBe('radial-gradient(circle, #eab30833 0%, transparent 70%)');
	});
});

describe('breakdown rows', () => {
	it('capitalises each name and tones its value green from 80, yellow from 60, red below', () => {
		const rows = breakdownRows({ firewall: 85, antivirus: 80, encryption: 79, updates: 60, vulnerabilities: 59 });
		expect(rows).toEqual([
			{ label: 'Firewall', value: 85, tone: 'green' },
			{ label: 'Antivirus', value: 80, tone: 'green' },
			{ label: 'Encryption', value: 79, tone: 'yellow' },
			{ label: 'Updates', value: 60, tone: 'yellow' },
			{ label: 'Vulnerabilities', value: 59, tone: 'red' }
		]);
	});

	it('has no rows without a breakdown', () => {
		expect(breakdownRows(undefined)).toEqual([]);
	});
});

describe('improvement hints', () => {
	it('shows the first four of six and adds only their points', () => {
		const six = [12, 15, 8, 10, 5, 7].map((points, i) => improvement(`i${i}`, points));
		const hints = improvementHints(six);
		expect(hints.shown.map((item) => item.id)).toEqual(['i0', 'i1', 'i2', 'i3']);
		expect(hints.points).toBe(45);
	});

	it('shows none and no points without improvements', () => {
		expect(improvementHints(undefined)).toEqual({ shown: [], points: 0 });
	});

	it.each([
		[45, '+45 pts possible'],
		[2, '+2 pts possible'],
		[1, '+1 pt possible']
	])('%i points possible read %j', (points, line) => {
		expect(possibleLine(points)).toBe(line);
	});

	it.each([
		['navigate', 'firewall', '/firewall'],
		['navigate', 'antivirus', '/scanner'],
		['navigate', 'encryption', '/encryption'],
		['navigate', 'vulnerabilities', '/vulnerability'],
		['navigate', 'updates', '/'],
		['toggle_module', 'firewall', '/hardening-wizard'],
		['toggle_module', 'antivirus', '/hardening-wizard'],
		['manual', 'updates', null]
	])('an improvement with action %s in %s leads to %s', (action, category, target) => {
		expect(improvementTarget({ action, category })).toBe(target);
	});
});
