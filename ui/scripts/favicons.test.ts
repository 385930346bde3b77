// @vitest-environment node
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { afterEach, describe, expect, it } from 'vitest';
import { GRID, ICONS, drawIcon, writeIcons } from './favicons.mjs';
import { crc32, encodePng } from './png.mjs';

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** CRC-32 bit by bit, without a table: the reference the encoder's table-driven one is checked against. */
function referenceCrc(bytes: Uint8Array): number {
	let crc = 0xffffffff;
	for (const byte of bytes) {
		crc ^= byte;
		for (let bit = 0; bit < 8; bit++) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
	}
	return (crc ^ 0xffffffff) >>> 0;
}

interface Chunk {
	type: string;
	data: Buffer;
	crc: number;
}

/** Splits a PNG into its chunks, failing on a wrong signature, a short chunk or a CRC that does not match. */
function decode(png: Buffer) {
	expect([...png.subarray(0, 8)]).toEqual(SIGNATURE);
	const chunks: Chunk[] = [];
	let at = 8;
	while (at < png.length) {
		const length = png.readUInt32BE(at);
		expect(at + 12 + length).toBeLessThanOrEqual(png.length);
		const typeAndData = png.subarray(at + 4, at + 8 + length);
		const chunk = { type: typeAndData.subarray(0, 4).toString('latin1'), data: typeAndData.subarray(4), crc: png.readUInt32BE(at + 8 + length) };
		expect(chunk.crc, `CRC of ${chunk.type}`).toBe(referenceCrc(typeAndData));
		chunks.push(chunk);
		at += 12 + length;
	}
	const [header] = chunks;
	expect(header.type).toBe('IHDR');
	expect(header.data).toHaveLength(13);
	expect(chunks.at(-1)).toMatchObject({ type: 'IEND', data: Buffer.alloc(0) });
	const ihdr = {
		width: header.data.readUInt32BE(0),
		height: header.data.readUInt32BE(4),
		bitDepth: header.data[8],
		colourType: header.data[9],
		compression: header.data[10],
		filter: header.data[11],
		interlace: header.data[12]
	};
	const raw = inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
	return { chunks, ihdr, raw };
}

/** The RGBA of pixel (x, y) of an unfiltered 8-bit RGBA image. */
function pixel(raw: Buffer, width: number, x: number, y: number): number[] {
	const at = y * (1 + width * 4) + 1 + x * 4;
	return [...raw.subarray(at, at + 4)];
}

describe('the CRC-32 of the PNG writer', () => {
	it.each([
		['', 0],
		['123456789', 0xcbf43926],
		['IEND', 0xae426082],
		['The quick brown fox jumps over the lazy dog', 0x414fa339]
	])('of %j is %i', (text, crc) => {
		expect(crc32(Buffer.from(text, 'latin1'))).toBe(crc);
	});

	it('agrees with the bitwise reference on every byte value', () => {
		const bytes = Buffer.from(Array.from({ length: 1024 }, (_, i) => (i * 37 + 11) & 0xff));
		expect(crc32(bytes)).toBe(referenceCrc(bytes));
	});
});

describe('the PNG writer', () => {
	it('writes a 2×1 image that decodes to its pixels', () => {
		const { ihdr, raw } = decode(encodePng(2, 1, Buffer.from([255, 0, 0, 255, 0, 0, 255, 128])));
		expect(ihdr).toEqual({ width: 2, height: 1, bitDepth: 8, colourType: 6, compression: 0, filter: 0, interlace: 0 });
		expect([...raw]).toEqual([0, 255, 0, 0, 255, 0, 0, 255, 128]);
	});

	it('refuses pixels that do not fill the image', () => {
		expect(() => encodePng(2, 2, Buffer.alloc(12))).toThrow('12 bytes for 2×2 pixels');
	});
});

describe('the icons', () => {
	it('are 16×16 (the window), 32×32 and 192×192', () => {
		expect(ICONS).toEqual([
			{ file: 'icon-16.png', size: 16 },
			{ file: 'favicon.png', size: 32 },
			{ file: 'icon-192.png', size: 192 }
		]);
	});

	it.each(ICONS)('$file is a valid $size×$size RGBA PNG of the cat on its tile', ({ size }) => {
		const png = drawIcon(size);
		const { chunks, ihdr, raw } = decode(png);
		expect(chunks.map((c) => c.type)).toEqual(['IHDR', 'IDAT', 'IEND']);
		expect(ihdr).toEqual({ width: size, height: size, bitDepth: 8, colourType: 6, compression: 0, filter: 0, interlace: 0 });
		expect(raw).toHaveLength(size * (1 + size * 4));
		for (let y = 0; y < size; y++) expect(raw[y * (1 + size * 4)]).toBe(0);

		const cell = size / GRID;
		const middle = Math.floor(cell / 2);
		const at = (column: number, row: number) => pixel(raw, size, column * cell + middle, row * cell + middle);
		// Rounded corners, an opaque tile between them.
		expect(pixel(raw, size, 0, 0)[3]).toBe(0);
		expect(pixel(raw, size, size - 1, size - 1)[3]).toBe(0);
		expect(pixel(raw, size, size / 2, 0)[3]).toBe(255);
		// The tile runs from red at the top left to yellow at the bottom right.
		const [topLeftRed, topLeftGreen] = at(0, 6);
		const [, bottomRightGreen] = at(15, 9);
		expect(topLeftRed).toBeGreaterThan(200);
		expect(bottomRightGreen).toBeGreaterThan(topLeftGreen);
		// The face one cell in: outline, fur, the green eyes, their pupils and the pink nose.
		expect(at(1, 6)).toEqual([26, 24, 36, 255]);
		expect(at(3, 6)).toEqual([246, 240, 230, 255]);
		expect(at(4, 7)).toEqual([180, 230, 60, 255]);
		expect(at(11, 7)).toEqual([180, 230, 60, 255]);
		expect(at(5, 8)).toEqual([20, 20, 28, 255]);
		expect(at(7, 9)).toEqual([255, 110, 140, 255]);
	});

	it('are drawn the same every time', () => {
		for (const { size } of ICONS) expect(drawIcon(size).equals(drawIcon(size))).toBe(true);
	});

	it.each([30, 0, -16, 16.5])('refuses a side of %s pixels', (size) => {
		expect(() => drawIcon(size)).toThrow(/not a multiple of 16/);
	});
});

describe('writing the icons', () => {
	let folder: string | null = null;
	afterEach(() => {
		if (folder) rmSync(folder, { recursive: true, force: true });
		folder = null;
	});

	it('writes both files, then rewrites neither while they are unchanged', () => {
		folder = mkdtempSync(join(tmpdir(), 'halvorix-icons-'));
		expect(writeIcons(folder)).toEqual(['icon-16.png', 'favicon.png', 'icon-192.png']);
		for (const { file, size } of ICONS) {
			const { ihdr } = decode(readFileSync(join(folder, file)));
			expect([ihdr.width, ihdr.height, ihdr.colourType]).toEqual([size, size, 6]);
		}
		expect(writeIcons(folder)).toEqual([]);
	});

	it('replaces a file that differs, such as a placeholder', () => {
		folder = mkdtempSync(join(tmpdir(), 'halvorix-icons-'));
		writeFileSync(join(folder, 'icon-16.png'), drawIcon(16));
		writeFileSync(join(folder, 'favicon.png'), 'placeholder');
		writeFileSync(join(folder, 'icon-192.png'), drawIcon(192));
		expect(writeIcons(folder)).toEqual(['favicon.png']);
		expect(readFileSync(join(folder, 'favicon.png')).equals(drawIcon(32))).toBe(true);
	});
});
