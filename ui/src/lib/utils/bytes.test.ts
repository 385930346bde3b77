// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { formatBytes } from './bytes';

describe('formatBytes', () => {
	it.each([
		[0, '0 Bytes'],
		[1, '1 Bytes'],
		[68, '68 Bytes'],
		[1023, '1023 Bytes'],
		[1024, '1 KB'],
		[1536, '1.5 KB'],
		[1024 * 1024 + 1, '1 MB'],
		[1073741824, '1 GB'],
		[1.25 * 1024 ** 3, '1.25 GB'],
		[1234567, '1.18 MB'],
		[1024 ** 4 - 1, '1024 GB'],
		[2 ** 53, '8 PB'],
		[1024 ** 9, '1024 YB']
	])('%d is %s', (bytes, text) => {
		expect(formatBytes(bytes)).toBe(text);
	});
});
