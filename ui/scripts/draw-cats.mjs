// Draws the cat mascot as PNG frames; scripts/make-cat-images.sh turns them into the WebP files in static/images.
import { deflateSync } from 'node:zlib';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const PALETTE = {
	'.': null,
	K: [26, 24, 36],
	W: [246, 240, 230],
	S: [214, 204, 192],
	P: [255, 150, 170],
	E: [180, 230, 60],
	D: [20, 20, 28],
	N: [255, 110, 140],
	O: [255, 130, 5]
};

const FACE = [
	'..............',
	'.KK........KK.',
	'.KPK......KPK.',
	'.KPWK....KWPK.',
	'.KWWWKKKKWWWK.',
	'KWWWWWWWWWWWWK',
	'KWWEEWWWWEEWWK',
	'KWWEDWWWWEDWWK',
	'KWWWWWNNWWWWWK',
	'KSWWWWKKWWWWSK',
	'.KWWWKWWKWWWK.',
	'..KKWWWWWWKK..',
	'....KKKKKK....',
	'..............'
];

const SITTING = [
	'........................',
	'........................',
	'.....KK........KK.......',
	'.....KPK......KPK.......',
	'.....KPWK....KWPK.......',
	'.....KWWWKKKKWWWK.......',
	'....KWWWWWWWWWWWWK......',
	'....KWWEEWWWWEEWWK......',
	'....KWWEDWWWWEDWWK......',
	'....KWWWWWNNWWWWWK......',
	'....KSWWWWKKWWWWSK......',
	'.....KWWWKWWKWWWK.......',
	'......KKOOOOOOKK........',
	'.....KWWWWWWWWWWK.......',
	'....KWWWWWWWWWWWWK......',
	'....KWWWWWWWWWWWWK......',
	'...KWWWWWWWWWWWWWWK.....',
	'...KWWWWWWWWWWWWWWK.....',
	'...KSWWWWWWWWWWWWSK..KK.',
	'...KSWWKWWWWWWKWWSK.KWK.',
	'...KSWWKWWWWWWKWWSKKWSK.',
	'....KWWKWWWWWWKWWWWWSK..',
	'.....KKKKKKKKKKKKKKKK...',
	'........................'
];

function edit(rows, changes) {
	const out = rows.map((row) => row.split(''));
	for (const [y, x, c] of changes) out[y][x] = c;
	return out.map((row) => row.join(''));
}

// Eyes shut: the eye pixels become a closed line.
const BLINK = edit(SITTING, [
	[7, 7, 'W'], [7, 8, 'W'], [7, 13, 'W'], [7, 14, 'W'],
	[8, 7, 'K'], [8, 8, 'K'], [8, 13, 'K'], [8, 14, 'K']
]);

// Tail tip flicked up and in.
const FLICK = edit(SITTING, [
	[18, 21, '.'], [18, 22, '.'], [19, 20, '.'], [19, 21, '.'], [19, 22, '.'],
	[17, 21, 'K'], [17, 22, 'K'], [18, 20, 'K'], [18, 21, 'W'], [18, 22, 'K'], [19, 20, 'K'], [19, 21, 'W'], [19, 22, 'K'],
	[20, 21, 'K'], [20, 22, '.']
]);

function crcTable() {
	const table = new Uint32Array(256);
	for (let n = 0; n < 256; n++) {
		let c = n;
		for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
		table[n] = c >>> 0;
	}
	return table;
}
const CRC = crcTable();
function crc32(buf) {
	let c = 0xffffffff;
	for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
	return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
	const len = Buffer.alloc(4);
	len.writeUInt32BE(data.length);
	const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
	const crc = Buffer.alloc(4);
	crc.writeUInt32BE(crc32(body));
	return Buffer.concat([len, body, crc]);
}

function png(rows, scale) {
	const h = rows.length * scale;
	const w = rows[0].length * scale;
	const raw = Buffer.alloc(h * (1 + w * 4));
	for (let y = 0; y < h; y++) {
		const line = rows[Math.floor(y / scale)];
		raw[y * (1 + w * 4)] = 0;
		for (let x = 0; x < w; x++) {
			const colour = PALETTE[line[Math.floor(x / scale)]];
			if (colour === undefined) throw new Error(`unknown pixel ${line[Math.floor(x / scale)]}`);
			const at = y * (1 + w * 4) + 1 + x * 4;
			if (colour) {
				raw[at] = colour[0];
				raw[at + 1] = colour[1];
				raw[at + 2] = colour[2];
				raw[at + 3] = 255;
			}
		}
	}
	const ihdr = Buffer.alloc(13);
	ihdr.writeUInt32BE(w, 0);
	ihdr.writeUInt32BE(h, 4);
	ihdr[8] = 8;
	ihdr[9] = 6;
	const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
	return Buffer.concat([signature, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

const outDir = process.argv[2];
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'face.png'), png(FACE, 4));
writeFileSync(join(outDir, 'sit.png'), png(SITTING, 5));
writeFileSync(join(outDir, 'blink.png'), png(BLINK, 5));
writeFileSync(join(outDir, 'flick.png'), png(FLICK, 5));
