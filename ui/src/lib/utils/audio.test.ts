import { describe, expect, it } from 'vitest';
import { base64Bytes, mp3Blob } from './audio';

describe('audio from the back end', () => {
	it('decodes Base64 into the exact bytes, high bytes included', () => {
		expect(Array.from(base64Bytes('SUQz/w=='))).toEqual([0x49, 0x44, 0x33, 0xff]);
		expect(base64Bytes('').length).toBe(0);
	});

	it('makes an audio/mpeg blob of those bytes', () => {
		const blob = mp3Blob('SUQz/w==');
		expect(blob.type).toBe('audio/mpeg');
		expect(blob.size).toBe(4);
	});
});
