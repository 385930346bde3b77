import { describe, expect, it } from 'vitest';
import { Confirmation } from './confirm.svelte';

const QUESTION = { title: 'Move 3 files to quarantine?', confirmLabel: 'Move to quarantine' };

describe('a confirmation', () => {
	it.each([
		[true, true],
		[false, false]
	])('asked and answered %s resolves %s and closes', async (given, resolved) => {
		const confirmation = new Confirmation();
		expect(confirmation.pending).toBeNull();
		const answer = confirmation.ask(QUESTION);
		expect(confirmation.pending).toEqual(QUESTION);
		confirmation.answer(given);
		expect(await answer).toBe(resolved);
		expect(confirmation.pending).toBeNull();
	});

	it('cancels an open question when a new one is asked', async () => {
		const confirmation = new Confirmation();
		const first = confirmation.ask(QUESTION);
		const second = confirmation.ask({ ...QUESTION, title: 'Move 1 file to quarantine?' });
		expect(await first).toBe(false);
		expect(confirmation.pending?.title).toBe('Move 1 file to quarantine?');
		confirmation.answer(true);
		expect(await second).toBe(true);
	});

	it('ignores an answer when nothing is asked', () => {
		const confirmation = new Confirmation();
		confirmation.answer(true);
		expect(confirmation.pending).toBeNull();
	});

	it.each([
		[true, 'Lab 1', 'Lab 1'],
		[true, '', ''],
		[false, 'Lab 1', null]
	])('asked for text and answered %s with "%s" resolves %s', async (given, typed, resolved) => {
		const confirmation = new Confirmation();
		confirmation.text = 'left over';
		const answer = confirmation.askText({ title: 'New sandbox', field: 'Enter sandbox name:', confirmLabel: 'OK' });
		expect(confirmation.text).toBe('');
		confirmation.text = typed;
		confirmation.answer(given);
		expect(await answer).toBe(resolved);
	});
});
