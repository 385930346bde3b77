// Draws the program's icons: the cat mascot's face (cat-pixels.mjs) on the orange tile of the
// sidebar's brand, as 16×16, 32×32 and 192×192 PNGs. `npm run build` runs it first (prebuild) and
// the icons land in static/, which git ignores for them:  node scripts/favicons.mjs [folder]
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { FACE, PALETTE } from './cat-pixels.mjs';
import { encodePng } from './png.mjs';

/**
 * The files and their sides in pixels. app.html links the 32 and the 192; the desktop window takes
 * the 16, one pixel a cell of the drawing, as its own icon and the tray shows the 192.
 */
export const ICONS = [
	{ file: 'icon-16.png', size: 16 },
	{ file: 'favicon.png', size: 32 },
	{ file: 'icon-192.png', size: 192 }
];

/** The drawing is 16 cells a side: the 14-cell face one cell in from each edge of the tile. */
export const GRID = 16;
const FACE_OFFSET = 1;

/** The sidebar tile's 135° gradient, top left to bottom right. */
const GRADIENT = [
	[225, 5, 0],
	[255, 130, 5],
	[255, 216, 0]
];

/** The tile's corner radius as a share of its side (the sidebar's 8 px on 40). */
const CORNER = 0.2;

/** @param {number} t from 0 to 1 @returns {number[]} */
function gradientAt(t) {
	const span = t * (GRADIENT.length - 1);
	const i = Math.min(Math.floor(span), GRADIENT.length - 2);
	const f = span - i;
	return GRADIENT[i].map((from, k) => Math.round(from + (GRADIENT[i + 1][k] - from) * f));
}

/** How much of the pixel lies inside the rounded tile, 0 to 1, so that the corners are smooth. */
function coverage(x, y, size) {
	const r = CORNER * size;
	const px = x + 0.5;
	const py = y + 0.5;
	const dx = Math.max(r - px, px - (size - r), 0);
	const dy = Math.max(r - py, py - (size - r), 0);
	if (dx === 0 || dy === 0) return 1;
	return Math.min(1, Math.max(0, r - Math.hypot(dx, dy) + 0.5));
}

/** The character of the face at a cell of the drawing, '.' outside the face. */
function cellAt(column, row) {
	return FACE[row - FACE_OFFSET]?.[column - FACE_OFFSET] ?? '.';
}

/**
 * The icon as a PNG of `size` × `size` pixels (a multiple of GRID): each cell of the face a
 * square of pixels, the tile's gradient behind.
 * @param {number} size
 */
export function drawIcon(size) {
	if (!Number.isInteger(size) || size <= 0 || size % GRID !== 0) throw new Error(`icon size ${size} is not a multiple of ${GRID}`);
	const scale = size / GRID;
	const rgba = Buffer.alloc(size * size * 4);
	for (let y = 0; y < size; y++) {
		for (let x = 0; x < size; x++) {
			const colour = PALETTE[cellAt(Math.floor(x / scale), Math.floor(y / scale))] ?? gradientAt((x + y + 1) / (2 * size));
			rgba.set([...colour, Math.round(255 * coverage(x, y, size))], (y * size + x) * 4);
		}
	}
	return encodePng(size, size, rgba);
}

/**
 * Writes the icons into `folder`, each only when its bytes differ from the file there, through a
 * new file renamed over the old one so that no reader ever sees half a file. Answers the files written.
 * @param {string} folder
 */
export function writeIcons(folder) {
	mkdirSync(folder, { recursive: true });
	const written = [];
	for (const { file, size } of ICONS) {
		const path = join(folder, file);
		const png = drawIcon(size);
		if (existsSync(path) && readFileSync(path).equals(png)) continue;
		const partial = `${path}.${process.pid}.partial`;
		writeFileSync(partial, png);
		renameSync(partial, path);
		written.push(file);
	}
	return written;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
	writeIcons(process.argv[2] ?? join(fileURLToPath(new URL('..', import.meta.url)), 'static'));
}
