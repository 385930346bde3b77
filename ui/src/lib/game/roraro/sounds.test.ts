// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { SOUNDS } from './sounds';

const frequencies = (name: keyof typeof SOUNDS) => SOUNDS[name].map((tone) => tone.frequency);
const starts = (name: keyof typeof SOUNDS) => SOUNDS[name].map((tone) => Math.round(tone.start * 1000));

describe('the sounds', () => {
	it.each([
		['select', [660], [0]],
		['confirm', [880, 1100], [0, 60]],
		['hit', [180, 120], [0, 0]],
		['heal', [523, 659, 784], [0, 100, 200]],
		['meow', [800, 1000, 600], null],
		['run', [300, 350, 400, 450, 500], [0, 40, 80, 120, 160]],
		['defeat', [400, 350, 300, 250, 200, 150], [0, 150, 300, 450, 600, 750]],
		['victory', [523, 659, 784, 1047], [0, 120, 240, 360]],
		['levelUp', [523, 659, 784, 1047, 1319], [0, 100, 200, 300, 400]],
		['start', [440, 880], null],
		['click', [1200], [0]]
	] as const)('%s plays %j', (name, tones, at) => {
		expect(frequencies(name)).toEqual(tones);
		if (at) expect(starts(name)).toEqual(at);
	});

	it('plays the critical hit as three rising notes 50 ms apart, then a low thud', () => {
		expect(frequencies('critical')).toEqual([220, 440, 880, 100, 60]);
		expect(starts('critical').slice(0, 3)).toEqual([0, 50, 100]);
		expect(SOUNDS.critical.every((tone) => tone.wave === 'sawtooth')).toBe(true);
	});

	it('gives the selection and the text click their lengths', () => {
		expect(SOUNDS.select[0]).toMatchObject({ length: 0.05, wave: 'square' });
		expect(SOUNDS.click[0]).toMatchObject({ length: 0.015, wave: 'square' });
	});

	it('plays the heal and the meow as sine tones, the hit as sawtooth and square', () => {
		expect(SOUNDS.heal.every((tone) => tone.wave === 'sine')).toBe(true);
		expect(SOUNDS.meow.every((tone) => tone.wave === 'sine')).toBe(true);
		expect(SOUNDS.hit.map((tone) => tone.wave)).toEqual(['sawtooth', 'square']);
	});
});
