import { describe, expect, it } from 'vitest';
import { LONG_TEXT_MAX, SHORT_TEXT_MAX, textProblem } from './fieldChecks';

describe('textProblem', () => {
	it.each([
		['an empty required field', '', { required: true }, 'Name: required'],
		['blanks in a required field', '  \t', { required: true }, 'Name: required'],
		['an empty optional field', '', {}, null],
		['a short text at its bound', 'a'.repeat(SHORT_TEXT_MAX), {}, null],
		['a short text one past its bound', 'a'.repeat(SHORT_TEXT_MAX + 1), {}, 'Name: at most 4,096 characters'],
		['a description at its bound', 'a'.repeat(LONG_TEXT_MAX), { max: LONG_TEXT_MAX }, null],
		['a description one past', 'a'.repeat(LONG_TEXT_MAX + 1), { max: LONG_TEXT_MAX }, 'Name: at most 65,536 characters'],
		// 2,049 two-byte letters: fewer characters than the bound, more bytes.
		['letters beyond ASCII counted in bytes', 'é'.repeat(2049), {}, 'Name: at most 4,096 bytes (a letter outside A to Z takes 2 to 4)']
	])('%s', (_, value, rule, expected) => {
		expect(textProblem('Name', value, rule)).toBe(expected);
	});
});
