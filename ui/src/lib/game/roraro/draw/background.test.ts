// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { stripeAt, WAVE_SETS } from './background';

describe('the battle backgrounds', () => {
	it("has four sets and the boss's own", () => {
		expect(WAVE_SETS).toHaveLength(5);
		expect(WAVE_SETS[4]).toEqual({ f1: 0.18, f2: 0.08, s1: 3.5, s2: 5, a1: 35, a2: 28, hs: 120, ho: 0 });
	});

	it('starts each set at its hue offset on the top line', () => {
		for (const wave of WAVE_SETS) {
			const stripe = stripeAt(wave, 0, 0);
			expect(stripe.shift).toBe(0);
			expect(stripe.hue).toBe(wave.ho);
			expect(stripe.saturation).toBe(50);
			expect(stripe.lightness).toBe(18);
			expect(stripe.overHue).toBe((wave.ho + 120) % 360);
		}
	});

	it('follows the formulas on any line at any time', () => {
		const wave = WAVE_SETS[1];
		const [y, t] = [40, 3.2];
		const stripe = stripeAt(wave, y, t);
		expect(stripe.shift).toBeCloseTo(Math.sin(y * 0.14 + t * 1.6) * 16 + Math.sin(y * 0.05 + t * 2.8) * 28);
		expect(stripe.hue).toBeCloseTo((2.5 * y + t * 42 + 170) % 360);
		expect(stripe.saturation).toBeCloseTo(50 + 20 * Math.sin(t + 0.05 * y));
		expect(stripe.lightness).toBeCloseTo(18 + 10 * Math.sin(0.15 * y + 2 * t));
	});

	it('keeps the hue within 0 to 360', () => {
		for (let t = 0; t < 60; t += 7.3) {
			const { hue, overHue } = stripeAt(WAVE_SETS[4], 121, t);
			expect(hue).toBeGreaterThanOrEqual(0);
			expect(hue).toBeLessThan(360);
			expect(overHue).toBeGreaterThanOrEqual(0);
			expect(overHue).toBeLessThan(360);
		}
	});
});
