// Plays the sound table through WebAudio; without an audio context the game is silent.

import { SOUNDS, type SoundName, type Wave } from './sounds';

/** The part of AudioContext the game uses. */
export interface AudioOut {
	readonly currentTime: number;
	readonly destination: AudioNode;
	readonly state: string;
	createOscillator(): OscillatorNode;
	createGain(): GainNode;
	resume(): Promise<void>;
	close(): Promise<void>;
}

export type AudioOutConstructor = new () => AudioOut;

// Square and sawtooth waves sound much louder than a sine at the same gain.
const VOLUME: Readonly<Record<Wave, number>> = { square: 0.05, sawtooth: 0.05, sine: 0.12 };
const SILENCE = 0.001;

/** An audio context, or null when the web view has none or refuses one. */
export function openAudio(Context: AudioOutConstructor | undefined): AudioOut | null {
	if (!Context) return null;
	try {
		return new Context();
	} catch {
		return null;
	}
}

export class SoundPlayer {
	constructor(private audio: AudioOut | null) {}

	play(name: SoundName): void {
		const audio = this.audio;
		if (!audio) return;
		try {
			const now = audio.currentTime;
			for (const tone of SOUNDS[name]) {
				const oscillator = audio.createOscillator();
				const gain = audio.createGain();
				oscillator.type = tone.wave;
				oscillator.frequency.setValueAtTime(tone.frequency, now + tone.start);
				gain.gain.setValueAtTime(VOLUME[tone.wave], now + tone.start);
				gain.gain.exponentialRampToValueAtTime(SILENCE, now + tone.start + tone.length);
				oscillator.connect(gain);
				gain.connect(audio.destination);
				oscillator.start(now + tone.start);
				oscillator.stop(now + tone.start + tone.length);
			}
		} catch {
			// A context that broke mid-game leaves the game silent, not stopped.
			this.audio = null;
		}
	}

	/** A context opened before the user's key press may start suspended. */
	wake(): void {
		if (this.audio?.state === 'suspended') this.audio.resume().catch(() => undefined);
	}

	close(): void {
		const audio = this.audio;
		this.audio = null;
		audio?.close().catch(() => undefined);
	}
}
