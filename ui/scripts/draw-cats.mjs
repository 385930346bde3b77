// Draws the cat mascot as PNG frames; scripts/make-cat-images.sh turns them into the WebP files in static/images.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { FACE, PALETTE } from './cat-pixels.mjs';
import { encodePng } from './png.mjs';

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

function png(rows, scale) {
	const h = rows.length * scale;
	const w = rows[0].length * scale;
	const rgba = Buffer.alloc(h * w * 4);
	for (let y = 0; y < h; y++) {
		const line = rows[Math.floor(y / scale)];
		for (let x = 0; x < w; x++) {
			const colour = PALETTE[line[Math.floor(x / scale)]];
			if (colour === undefined) throw new Error(`unknown pixel ${line[Math.floor(x / scale)]}`);
			if (colour) rgba.set([...colour, 255], (y * w + x) * 4);
		}
	}
	return encodePng(w, h, rgba);
}

const outDir = process.argv[2];
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'face.png'), png(FACE, 4));
writeFileSync(join(outDir, 'sit.png'), png(SITTING, 5));
writeFileSync(join(outDir, 'blink.png'), png(BLINK, 5));
writeFileSync(join(outDir, 'flick.png'), png(FLICK, 5));
