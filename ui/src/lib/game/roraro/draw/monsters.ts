// The monsters, each a shape of its own in its colour, centred on (cx, cy).

import type { MonsterKind, MonsterShape } from '../data';
import { disc, rect } from './pixels';

/** `colour` made lighter (factor above 1) or darker (below 1). */
export function shade(colour: string, factor: number): string {
	const value = parseInt(colour.slice(1), 16);
	const channel = (shift: number) => Math.max(0, Math.min(255, Math.round(((value >> shift) & 255) * factor)));
	return `rgb(${channel(16)}, ${channel(8)}, ${channel(0)})`;
}

type Ctx = CanvasRenderingContext2D;

function eyes(ctx: Ctx, cx: number, cy: number, gap: number, size: number, pupil = '#10101c'): void {
	for (const side of [-1, 1]) {
		rect(ctx, cx + side * gap - size / 2, cy - size / 2, size, size, '#ffffff');
		rect(ctx, cx + side * gap - size / 4, cy - size / 4, size / 2, size / 2, pupil);
	}
}

function wall(ctx: Ctx, c: string, cx: number, cy: number, t: number): void {
	// A brick firewall with flames licking its top.
	for (let i = 0; i < 6; i++) {
		const flicker = Math.round(Math.sin(t * 9 + i * 1.7) * 3);
		rect(ctx, cx - 26 + i * 9, cy - 30 - flicker, 6, 10 + flicker, '#ff8205');
		rect(ctx, cx - 24 + i * 9, cy - 26 - flicker, 3, 6 + flicker, '#ffd800');
	}
	rect(ctx, cx - 28, cy - 20, 56, 44, shade(c, 0.55));
	for (let row = 0; row < 5; row++) {
		const offset = row % 2 === 0 ? 0 : 7;
		for (let col = -1; col < 4; col++) rect(ctx, cx - 27 + offset + col * 14, cy - 19 + row * 9, 12, 7, c);
	}
	eyes(ctx, cx, cy - 2, 10, 6);
	rect(ctx, cx - 16, cy - 8, 10, 2, '#10101c');
	rect(ctx, cx + 6, cy - 8, 10, 2, '#10101c');
}

function goblin(ctx: Ctx, c: string, cx: number, cy: number): void {
	// Pointed ears, a wide grin and a letter of spam.
	for (let i = 0; i < 8; i++) {
		rect(ctx, cx - 30 + i * 2, cy - 18 + i, 4, 8 - i, shade(c, 0.8));
		rect(ctx, cx + 26 - i * 2, cy - 18 + i, 4, 8 - i, shade(c, 0.8));
	}
	disc(ctx, cx, cy + 10, 18, shade(c, 0.7));
	disc(ctx, cx, cy - 10, 16, c);
	eyes(ctx, cx, cy - 14, 7, 6, '#ff0000');
	rect(ctx, cx - 9, cy - 3, 18, 3, '#10101c');
	for (let i = 0; i < 4; i++) rect(ctx, cx - 7 + i * 4, cy - 3, 2, 2, '#ffffff');
	rect(ctx, cx + 14, cy + 6, 16, 11, '#f4f0e8');
	for (let i = 0; i < 4; i++) rect(ctx, cx + 15 + i * 2, cy + 7 + i, 14 - i * 4, 1, '#a0a0b0');
}

function blob(ctx: Ctx, c: string, cx: number, cy: number, t: number): void {
	// A spilling blob that drips bits.
	const wobble = Math.round(Math.sin(t * 4) * 2);
	disc(ctx, cx, cy + 4, 26 + wobble, shade(c, 0.7));
	disc(ctx, cx, cy, 24 + wobble, c);
	disc(ctx, cx - 8, cy - 10, 6, shade(c, 1.4));
	for (let i = 0; i < 4; i++) {
		const fall = Math.floor((t * 20 + i * 9) % 24);
		rect(ctx, cx - 18 + i * 12, cy + 24 + fall, 3, 4, c);
	}
	eyes(ctx, cx, cy - 2, 9, 8);
	rect(ctx, cx - 6, cy + 10, 12, 3, '#10101c');
}

function mouse(ctx: Ctx, c: string, cx: number, cy: number, t: number): void {
	// A computer mouse with ears, its cable for a tail.
	for (let i = 0; i < 20; i++) rect(ctx, cx + 20 + i * 2, cy + 12 + Math.round(Math.sin(t * 5 + i * 0.5) * 3), 2, 2, '#303040');
	disc(ctx, cx - 16, cy - 22, 8, shade(c, 0.8));
	disc(ctx, cx + 16, cy - 22, 8, shade(c, 0.8));
	disc(ctx, cx, cy, 22, c);
	rect(ctx, cx - 20, cy + 10, 40, 14, c);
	rect(ctx, cx - 1, cy - 22, 2, 16, shade(c, 0.6));
	rect(ctx, cx - 18, cy - 6, 36, 2, shade(c, 0.6));
	eyes(ctx, cx, cy + 4, 8, 6);
	rect(ctx, cx - 2, cy + 12, 4, 2, '#ff4488');
}

function skull(ctx: Ctx, c: string, cx: number, cy: number, t: number): void {
	// A crashed skull with a blue-screen glow in its eyes.
	disc(ctx, cx, cy - 6, 24, c);
	rect(ctx, cx - 14, cy + 12, 28, 12, c);
	const glow = Math.sin(t * 8) > 0 ? '#4488ff' : '#10101c';
	disc(ctx, cx - 10, cy - 6, 6, '#10101c');
	disc(ctx, cx + 10, cy - 6, 6, '#10101c');
	rect(ctx, cx - 11, cy - 7, 2, 2, glow);
	rect(ctx, cx + 9, cy - 7, 2, 2, glow);
	rect(ctx, cx - 2, cy + 4, 4, 5, '#10101c');
	for (let i = 0; i < 5; i++) rect(ctx, cx - 12 + i * 5 + 1, cy + 14, 3, 8, '#f4f0e8');
}

function virus(ctx: Ctx, c: string, cx: number, cy: number, t: number): void {
	// A spiked capsule that pulses.
	const pulse = Math.round(Math.sin(t * 5) * 3);
	for (let i = 0; i < 12; i++) {
		const angle = (i / 12) * Math.PI * 2 + t * 0.6;
		for (let r = 28; r < 38 + pulse; r += 2) disc(ctx, cx + Math.cos(angle) * r, cy + Math.sin(angle) * r, 1, shade(c, 0.7));
		disc(ctx, cx + Math.cos(angle) * (40 + pulse), cy + Math.sin(angle) * (40 + pulse), 4, shade(c, 1.3));
	}
	disc(ctx, cx, cy, 30 + pulse, shade(c, 0.6));
	disc(ctx, cx, cy, 27 + pulse, c);
	disc(ctx, cx - 10, cy - 12, 5, shade(c, 1.5));
	eyes(ctx, cx, cy - 4, 11, 10, '#ffd800');
	rect(ctx, cx - 14, cy + 10, 28, 4, '#10101c');
	for (let i = 0; i < 6; i++) rect(ctx, cx - 13 + i * 5, cy + 10, 2, 3, '#ffffff');
}

const SHAPES: Readonly<Record<MonsterShape, (ctx: Ctx, colour: string, cx: number, cy: number, t: number) => void>> = {
	wall,
	goblin,
	blob,
	mouse,
	skull,
	virus
};

export function drawMonster(ctx: Ctx, monster: MonsterKind, cx: number, cy: number, t: number): void {
	SHAPES[monster.shape](ctx, monster.colour, cx, cy, t);
}
