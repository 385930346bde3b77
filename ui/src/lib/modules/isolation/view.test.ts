import { describe, expect, it } from 'vitest';
import type { IsolationEvent } from './api';
import Ban from '@lucide/svelte/icons/ban';
import CircleQuestionMark from '@lucide/svelte/icons/circle-question-mark';
import { lifecycleAction, limitText, localDateTime, logLines, networkIcon } from './view';

const event = (id: string, timestamp: string, on: { sandbox_id?: string; container_id?: string }): IsolationEvent => ({
	id,
	timestamp,
	event_type: 'SandboxStarted',
	sandbox_id: on.sandbox_id ?? null,
	container_id: on.container_id ?? null,
	process_id: null,
	description: `event ${id}`,
	severity: 'Low',
	details: {}
});

describe('the isolation view', () => {
	it.each([
		[0.5, 'cores', '0.5 cores'],
		[512, 'MB', '512 MB'],
		[null, 'MB', 'Unlimited'],
		[0, 'cores', 'Unlimited']
	])('writes the limit %s %s as "%s"', (value, unit, text) => {
		expect(limitText(value, unit)).toBe(text);
	});

	it.each([
		['Created', 'Start'],
		['Stopped', 'Start'],
		['Running', 'Stop'],
		['Paused', null],
		['Error', null]
	])('offers for %s: %s', (status, action) => {
		expect(lifecycleAction(status)).toBe(action);
	});

	it('marks an unknown network access with a question mark', () => {
		expect([networkIcon('None'), networkIcon('Tunnel')]).toEqual([Ban, CircleQuestionMark]);
	});

	it("lists one record's events oldest first, equal times in recording order, finer than a millisecond", () => {
		// As the back end answers: newest first, equal times in recording order.
		const events = [
			event('late', '2026-05-04T10:00:01Z', { sandbox_id: 'a' }),
			event('other', '2026-05-04T10:00:00.5Z', { container_id: 'a' }),
			event('micro-2', '2026-05-04T10:00:00.000002Z', { sandbox_id: 'a' }),
			event('micro-1', '2026-05-04T10:00:00.000001Z', { sandbox_id: 'a' }),
			event('first', '2026-05-04T10:00:00Z', { sandbox_id: 'a' }),
			event('second', '2026-05-04T10:00:00Z', { sandbox_id: 'a' }),
			event('elsewhere', '2026-05-04T10:00:00Z', { sandbox_id: 'b' })
		];
		const stamp = (t: string) => `[${localDateTime(t)}]`;
		expect(logLines(events, 'sandbox', 'a')).toEqual([
			`${stamp('2026-05-04T10:00:00Z')} event first`,
			`${stamp('2026-05-04T10:00:00Z')} event second`,
			`${stamp('2026-05-04T10:00:00Z')} event micro-1`,
			`${stamp('2026-05-04T10:00:00Z')} event micro-2`,
			`${stamp('2026-05-04T10:00:01Z')} event late`
		]);
		expect(logLines(events, 'container', 'a')).toEqual([`${stamp('2026-05-04T10:00:00.5Z')} event other`]);
		expect(logLines(events, 'container', 'b')).toEqual([]);
	});
});
