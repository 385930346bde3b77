// The battle's moving backgrounds: each line a stripe pushed sideways by two sine waves, its
// colour turning with the line and the time, and a fainter second stripe across it.

import { SCREEN_WIDTH } from '../data';
import { rect } from './pixels';

export interface WaveSet {
	f1: number;
	f2: number;
	s1: number;
	s2: number;
	a1: number;
	a2: number;
	hs: number;
	ho: number;
}

const set = (f1: number, f2: number, s1: number, s2: number, a1: number, a2: number, hs: number, ho: number): WaveSet => ({ f1, f2, s1, s2, a1, a2, hs, ho });

/** The four sets of ordinary battles, then the boss's own. */
export const WAVE_SETS: readonly WaveSet[] = [
	set(0.1, 0.035, 2.2, 3.5, 22, 16, 55, 0),
	set(0.14, 0.05, 1.6, 2.8, 16, 28, 42, 170),
	set(0.08, 0.045, 2.8, 1.6, 28, 12, 75, 85),
	set(0.12, 0.06, 2.4, 3.8, 32, 22, 95, 260),
	set(0.18, 0.08, 3.5, 5, 35, 28, 120, 0)
];

/** The lines above the battle's status boxes. */
export const BACKGROUND_LINES = 122;

export interface Stripe {
	shift: number;
	hue: number;
	saturation: number;
	lightness: number;
	/** The second stripe, drawn at 30 % opacity. */
	overShift: number;
	overHue: number;
}

const mod = (value: number, by: number) => ((value % by) + by) % by;

export function stripeAt(wave: WaveSet, y: number, t: number): Stripe {
	const hue = mod(2.5 * y + t * wave.hs + wave.ho, 360);
	return {
		shift: Math.sin(y * wave.f1 + t * wave.s1) * wave.a1 + Math.sin(y * wave.f2 + t * wave.s2) * wave.a2,
		hue,
		saturation: 50 + 20 * Math.sin(t + 0.05 * y),
		lightness: 18 + 10 * Math.sin(0.15 * y + 2 * t),
		// Its own wave: the two frequencies swapped, running the other way.
		overShift: Math.sin(y * wave.f2 - t * wave.s1) * wave.a1 + Math.sin(y * wave.f1 - t * wave.s2) * wave.a2,
		overHue: mod(hue + 120, 360)
	};
}

const hsl = (hue: number, saturation: number, lightness: number) => `hsl(${hue.toFixed(1)}, ${saturation.toFixed(1)}%, ${lightness.toFixed(1)}%)`;

/** Bands of `width` pixels every `period` pixels, moved by `shift`. */
function bands(ctx: CanvasRenderingContext2D, y: number, shift: number, period: number, width: number, colour: string): void {
	const start = mod(Math.round(shift), period) - period;
	for (let x = start; x < SCREEN_WIDTH; x += period) rect(ctx, x, y, width, 1, colour);
}

export function drawBackground(ctx: CanvasRenderingContext2D, wave: WaveSet, t: number): void {
	for (let y = 0; y < BACKGROUND_LINES; y++) {
		const stripe = stripeAt(wave, y, t);
		rect(ctx, 0, y, SCREEN_WIDTH, 1, hsl(stripe.hue, stripe.saturation, stripe.lightness));
		bands(ctx, y, stripe.shift, 32, 16, hsl(stripe.hue, stripe.saturation, stripe.lightness + 14));
		ctx.globalAlpha = 0.3;
		bands(ctx, y, stripe.overShift, 24, 10, hsl(stripe.overHue, stripe.saturation, stripe.lightness + 24));
		ctx.globalAlpha = 1;
	}
}
