import { describe, expect, it } from 'vitest';
import { PasswordPrompt } from './passwordPrompt.svelte';

describe('PasswordPrompt', () => {
	it('answers the fields when confirmed and empties them', async () => {
		const prompt = new PasswordPrompt();
		const answer = prompt.ask(['Password:', 'Again:'], 'Encrypt');
		expect(prompt.question).toEqual({ labels: ['Password:', 'Again:'], action: 'Encrypt' });
		expect(prompt.values).toEqual(['', '']);
		prompt.values[0] = 'one';
		prompt.values[1] = 'two';
		prompt.submit();
		await expect(answer).resolves.toEqual(['one', 'two']);
		expect(prompt.question).toBeNull();
		expect(prompt.values).toEqual([]);
	});

	it('answers null when cancelled, and empties the fields', async () => {
		const prompt = new PasswordPrompt();
		const answer = prompt.ask(['Password:']);
		prompt.values[0] = 'typed';
		prompt.cancel();
		await expect(answer).resolves.toBeNull();
		expect(prompt.values).toEqual([]);
	});

	it('takes no answer while the first field is empty', () => {
		const prompt = new PasswordPrompt();
		void prompt.ask(['Password:', 'Again:']);
		prompt.values[1] = 'only the second';
		expect(prompt.canSubmit).toBe(false);
		prompt.submit();
		expect(prompt.question).not.toBeNull();
		prompt.values[0] = 'x';
		expect(prompt.canSubmit).toBe(true);
	});

	it('cancels a question that a new one replaces', async () => {
		const prompt = new PasswordPrompt();
		const first = prompt.ask(['First:']);
		prompt.values[0] = 'left behind';
		const second = prompt.ask(['Second:']);
		await expect(first).resolves.toBeNull();
		expect(prompt.values).toEqual(['']);
		prompt.values[0] = 'kept';
		prompt.submit();
		await expect(second).resolves.toEqual(['kept']);
	});
});
