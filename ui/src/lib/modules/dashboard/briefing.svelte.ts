/** The briefing card: making a briefing and reading its narrative aloud. */
import { sendCommand } from '$lib/api/channel';
import { errorText } from '$lib/errors';
import { browserAudio, mp3Blob, type AudioLike } from '$lib/utils/audio';
import { generateHalvoBriefing, type Briefing } from './api';

export const EMPTY_NARRATIVE = 'Briefing text is empty — nothing to narrate';
export const EMPTY_AUDIO = 'ElevenLabs returned empty audio — check your API key';
export const PLAYBACK_FAILED = 'Audio playback failed — the returned data may not be valid MP3';
export const NARRATION_FAILED = 'Voice narration failed: ';

const MIN_NARRATIVE = 5;
const MIN_AUDIO = 100;

export type { AudioLike };

export interface BriefingDeps {
	generate(): Promise<Briefing>;
	narrate(text: string): Promise<unknown>;
	objectUrl(blob: Blob): string;
	revokeUrl(url: string): void;
	makeAudio(url: string): AudioLike;
}

const shellDeps: BriefingDeps = {
	generate: generateHalvoBriefing,
	narrate: (text) => sendCommand('narrate_dossier', { text, voiceId: null }),
	...browserAudio
};

export type MoodTone = 'critical' | 'alert' | 'calm';

export function moodTone(mood: string | undefined): MoodTone {
	return mood === 'critical' || mood === 'alert' ? mood : 'calm';
}

export class BriefingCard {
	briefing = $state<Briefing | null>(null);
	loading = $state(false);
	error = $state('');
	playing = $state(false);
	narrating = $state(false);

	#audio: AudioLike | null = null;
	#url: string | null = null;

	constructor(private readonly deps: BriefingDeps = shellDeps) {}

	async brief(): Promise<void> {
		this.loading = true;
		this.error = '';
		try {
			this.briefing = await this.deps.generate();
		} catch (error) {
			this.error = errorText(error);
			this.briefing = null;
		} finally {
			this.loading = false;
		}
	}

	async readAloud(): Promise<void> {
		if (!this.briefing || this.narrating) return;
		this.narrating = true;
		this.error = '';
		try {
			const narrative = this.briefing.narrative;
			if (!narrative || narrative.length < MIN_NARRATIVE) {
				this.error = EMPTY_NARRATIVE;
				return;
			}
			const audio = await this.deps.narrate(narrative);
			if (typeof audio !== 'string' || audio.length < MIN_AUDIO) {
				this.error = EMPTY_AUDIO;
				return;
			}
			await this.#play(mp3Blob(audio));
		} catch (error) {
			this.error = NARRATION_FAILED + errorText(error);
		} finally {
			this.narrating = false;
		}
	}

	/** Stops what is playing; the page calls it when it goes away. */
	stop(): void {
		this.#audio?.pause();
		this.#audio = null;
		if (this.#url) this.deps.revokeUrl(this.#url);
		this.#url = null;
		this.playing = false;
	}

	async #play(blob: Blob): Promise<void> {
		this.stop();
		const url = this.deps.objectUrl(blob);
		const audio = this.deps.makeAudio(url);
		this.#url = url;
		this.#audio = audio;
		const failed = () => {
			if (this.#audio !== audio) return;
			this.error = PLAYBACK_FAILED;
			this.playing = false;
		};
		audio.onended = () => {
			if (this.#audio === audio) this.playing = false;
		};
		audio.onerror = failed;
		try {
			await audio.play();
			if (this.#audio === audio) this.playing = true;
		} catch {
			failed();
		}
	}
}
