// PNG files from RGBA pixels: the chunks with their CRC-32 (computed here) and the image data
// deflated by Node's zlib. Used by draw-cats.mjs and favicons.mjs.
import { deflateSync } from 'node:zlib';

export const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** 8-bit samples, colour type 6: red, green, blue and alpha for each pixel. */
export const RGBA = 6;

const CRC_TABLE = (() => {
	const table = new Uint32Array(256);
	for (let n = 0; n < 256; n++) {
		let c = n;
		for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
		table[n] = c >>> 0;
	}
	return table;
})();

/**
 * The CRC-32 that PNG puts after each chunk (ISO 3309, polynomial 0xEDB88320, reflected).
 * @param {Uint8Array} bytes
 * @returns {number}
 */
export function crc32(bytes) {
	let c = 0xffffffff;
	for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
	return (c ^ 0xffffffff) >>> 0;
}

/**
 * Length, type, data and the CRC of type and data.
 * @param {string} type
 * @param {Buffer} data
 */
export function chunk(type, data) {
	const length = Buffer.alloc(4);
	length.writeUInt32BE(data.length);
	const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
	const crc = Buffer.alloc(4);
	crc.writeUInt32BE(crc32(body));
	return Buffer.concat([length, body, crc]);
}

/**
 * An RGBA PNG of `width` × `height` pixels; `rgba` holds 4 bytes a pixel, row after row.
 * @param {number} width
 * @param {number} height
 * @param {Uint8Array} rgba
 */
export function encodePng(width, height, rgba) {
	if (rgba.length !== width * height * 4) throw new Error(`${rgba.length} bytes for ${width}×${height} pixels`);
	const stride = width * 4;
	// Each row starts with its filter type, 0 (none).
	const raw = Buffer.alloc(height * (1 + stride));
	for (let y = 0; y < height; y++) Buffer.from(rgba.buffer, rgba.byteOffset + y * stride, stride).copy(raw, y * (1 + stride) + 1);
	const header = Buffer.alloc(13);
	header.writeUInt32BE(width, 0);
	header.writeUInt32BE(height, 4);
	header[8] = 8; // bits per sample
	header[9] = RGBA;
	// Compression, filter method and interlace stay 0.
	return Buffer.concat([PNG_SIGNATURE, chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
