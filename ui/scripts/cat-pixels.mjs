// The cat mascot's colours and face, one character a pixel ('.' is transparent): drawn into the
// WebP images by draw-cats.mjs and into the favicons by favicons.mjs.

/** @type {Record<string, [number, number, number] | null>} */
export const PALETTE = {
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

export const FACE = [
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
