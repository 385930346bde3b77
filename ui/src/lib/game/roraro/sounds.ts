// The game's sounds as tones: frequency in Hz, start and length in seconds after the sound is
// asked for, and the oscillator's wave. Each tone fades exponentially to 0.001 over its length.

export type Wave = 'square' | 'sawtooth' | 'sine';

export interface Tone {
	frequency: number;
	start: number;
	length: number;
	wave: Wave;
}

export type SoundName =
	| 'select'
	| 'confirm'
	| 'hit'
	| 'critical'
	| 'heal'
	| 'meow'
	| 'run'
	| 'defeat'
	| 'victory'
	| 'levelUp'
	| 'start'
	| 'click';

const tone = (frequency: number, start: number, length: number, wave: Wave): Tone => ({ frequency, start, length, wave });

/** One tone per frequency, `gap` seconds apart. */
const run = (frequencies: number[], gap: number, length: number, wave: Wave): Tone[] =>
	frequencies.map((frequency, i) => tone(frequency, i * gap, length, wave));

export const SOUNDS: Readonly<Record<SoundName, readonly Tone[]>> = {
	select: [tone(660, 0, 0.05, 'square')],
	confirm: [tone(880, 0, 0.06, 'square'), tone(1100, 0.06, 0.08, 'square')],
	hit: [tone(180, 0, 0.15, 'sawtooth'), tone(120, 0, 0.15, 'square')],
	critical: [
		...run([220, 440, 880], 0.05, 0.08, 'sawtooth'),
		tone(100, 0.15, 0.12, 'sawtooth'),
		tone(60, 0.27, 0.2, 'sawtooth')
	],
	heal: run([523, 659, 784], 0.1, 0.15, 'sine'),
	meow: run([800, 1000, 600], 0.08, 0.1, 'sine'),
	run: run([300, 350, 400, 450, 500], 0.04, 0.04, 'square'),
	defeat: run([400, 350, 300, 250, 200, 150], 0.15, 0.18, 'square'),
	victory: run([523, 659, 784, 1047], 0.12, 0.15, 'square'),
	levelUp: run([523, 659, 784, 1047, 1319], 0.1, 0.15, 'sine'),
	start: [tone(440, 0, 0.1, 'square'), tone(880, 0.1, 0.15, 'square')],
	click: [tone(1200, 0, 0.015, 'square')]
};
