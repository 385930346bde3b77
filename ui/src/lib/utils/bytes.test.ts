import { describe, expect, it } from 'vitest';
import { formatBytes } from './bytes';

describe('formatBytes', () => {
	it.each([
		[0, '0 Bytes'],
		[1, '1 Bytes'],
		[1023, '1023 Bytes'],
		[1024, '1 KB'],
		[1536, '1.5 KB'],
		[1_000_000, '976.56 KB'],
		[1_048_576, '1 MB'],
		[1_073_741_824, '1 GB'],
		[1.5 * 1024 ** 4, '1.5 TB'],
		[1024 ** 5, '1 PB'],
		[1024 ** 8, '1 YB'],
		[1024 ** 9, '1024 YB'],
		[2 ** 64 - 1, '16 EB'],
		[0.5, '0.5 Bytes'],
		[-5, '0 Bytes'],
		[Number.NaN, '0 Bytes'],
		[Number.POSITIVE_INFINITY, '0 Bytes']
	])('writes %d as %s', (value, text) => {
		expect(formatBytes(value)).toBe(text);
	});
});
