// Kit and the three cats: one cat picture, told apart by colours and what they wear.

import type { Person } from '../data';
import type { Direction } from '../input';
import { drawPicture, rect, type Palette } from './pixels';

// The left half of a cat seen from the front or back; the right half mirrors it.
const HALF_CAT = [
	'........',
	'..k.....',
	'..kk....',
	'..kpk...',
	'.kookkkk',
	'.koooodo',
	'kooooooo',
	'kooooooo',
	'kooooooo',
	'.koooooo',
	'..kkkkkk',
	'..kooooo',
	'.kooyyyy',
	'.kooyyyy',
	'.koooooo',
	'..kkk.kk'
];

const CAT = HALF_CAT.map((half) => half + [...half].reverse().join(''));

// Feet for the two steps of a walk.
const STEP_FEET = ['..kk..kkk.......', '.......kkk..kk..'];

const KIT: Palette = { k: '#2a1608', o: '#ff8205', d: '#c04a00', y: '#ffd88a', p: '#ff9cb0' };

const LOOKS: Readonly<Record<Person['look'], Palette>> = {
	elder: { k: '#1c1c24', o: '#9a9aac', d: '#6a6a7c', y: '#e8e8f0', p: '#ffb0c0' },
	nurse: { k: '#2a2028', o: '#f4f0f4', d: '#d8d0d8', y: '#ffe0ea', p: '#ff8aa8' },
	scout: { k: '#1e1208', o: '#9c5a28', d: '#6a3810', y: '#e0b080', p: '#ff9cb0' }
};

/** Eyes, nose and the tail, placed by the way the cat faces. */
function drawFace(ctx: CanvasRenderingContext2D, x: number, y: number, facing: Direction, palette: Palette): void {
	if (facing === 'up') {
		rect(ctx, x + 7, y + 11, 2, 5, palette.k);
		rect(ctx, x + 7, y + 10, 2, 1, palette.d);
		return;
	}
	const shift = facing === 'left' ? -2 : facing === 'right' ? 2 : 0;
	rect(ctx, x + 5 + shift, y + 6, 1, 2, palette.k);
	rect(ctx, x + 10 + shift, y + 6, 1, 2, palette.k);
	rect(ctx, x + 6 + shift, y + 8, 4, 2, palette.y);
	rect(ctx, x + 7 + shift, y + 8, 2, 1, palette.p);
	const tail = facing === 'left' ? x + 14 : facing === 'right' ? x + 1 : x + 14;
	rect(ctx, tail, y + 10, 1, 4, palette.o);
	rect(ctx, tail, y + 9, 1, 1, palette.d);
}

function drawCat(ctx: CanvasRenderingContext2D, palette: Palette, x: number, y: number, facing: Direction, step?: number): void {
	const rows = step === undefined ? CAT : [...CAT.slice(0, 15), STEP_FEET[step % 2]];
	drawPicture(ctx, rows, palette, x, y);
	drawFace(ctx, x, y, facing, palette);
}

export function drawKit(ctx: CanvasRenderingContext2D, x: number, y: number, facing: Direction, step?: number): void {
	drawCat(ctx, KIT, x, y, facing, step);
}

/** Kit drawn `scale` times larger, for the title and victory screens. */
export function drawBigKit(ctx: CanvasRenderingContext2D, x: number, y: number, scale: number): void {
	ctx.save();
	ctx.translate(x, y);
	ctx.scale(scale, scale);
	drawKit(ctx, 0, 0, 'down');
	ctx.restore();
}

export function drawPerson(ctx: CanvasRenderingContext2D, person: Person, x: number, y: number): void {
	const palette = LOOKS[person.look];
	drawCat(ctx, palette, x, y, 'down');
	if (person.look === 'elder') {
		// A long white beard.
		rect(ctx, x + 6, y + 10, 4, 3, '#f4f4f8');
		rect(ctx, x + 7, y + 13, 2, 1, '#f4f4f8');
	} else if (person.look === 'nurse') {
		// A nurse's cap with its red cross.
		rect(ctx, x + 5, y + 2, 6, 3, '#ffffff');
		rect(ctx, x + 7, y + 2, 2, 3, '#e10500');
		rect(ctx, x + 6, y + 3, 4, 1, '#e10500');
	} else {
		// A scout's green scarf.
		rect(ctx, x + 3, y + 10, 10, 2, '#2f9a4a');
		rect(ctx, x + 10, y + 12, 2, 2, '#2f9a4a');
	}
}
