import { describe, expect, it } from 'vitest';
import { fieldError, LONG_TEXT_LIMIT } from './fieldChecks';

describe('a field check', () => {
	it.each([
		['a name', 'Lab', {}, null],
		['empty but not required', '', {}, null],
		['required and blank', '  ', { required: true }, 'Username: required'],
		['at the limit', 'a'.repeat(4096), {}, null],
		['over the limit', 'a'.repeat(4097), {}, 'Username: at most 4,096 characters'],
		// Counted as the back end counts: 2,049 two-byte letters are 4,098 bytes.
		['over the limit in bytes', 'é'.repeat(2049), {}, 'Username: at most 4,096 characters'],
		['a long text within its own limit', 'a'.repeat(5000), { limit: LONG_TEXT_LIMIT }, null]
	])('%s', (_case, value, options, error) => {
		expect(fieldError('Username', value, options)).toBe(error);
	});
});
