import { describe, expect, it, vi } from 'vitest';
import {
	BriefingCard,
	EMPTY_AUDIO,
	EMPTY_NARRATIVE,
	NARRATION_FAILED,
	PLAYBACK_FAILED,
	moodTone,
	type AudioLike,
	type BriefingDeps
} from './briefing.svelte';
import type { Briefing } from './api';

const MP3_BYTES = Uint8Array.from({ length: 120 }, (_, i) => i);
const MP3_BASE64 = btoa(String.fromCharCode(...MP3_BYTES));

// jsdom's Blob has no arrayBuffer(); its FileReader reads it.
function bytesOf(blob: Blob): Promise<Uint8Array> {
	return new Promise((resolve) => {
		const reader = new FileReader();
		reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
		reader.readAsArrayBuffer(blob);
	});
}

function briefing(narrative: string, mood = 'calm'): Briefing {
	return { briefing_id: 'b1', headline: 'All quiet', mood, facts_count: 3, narrative, timestamp: '2026-01-01 10:00:00' };
}

class FakeAudio implements AudioLike {
	paused = false;
	onended: (() => void) | null = null;
	onerror: (() => void) | null = null;
	constructor(
		readonly url: string,
		private readonly outcome: 'plays' | 'fails'
	) {}
	play() {
		return this.outcome === 'plays' ? Promise.resolve() : Promise.reject(new Error('NotSupportedError'));
	}
	pause() {
		this.paused = true;
	}
}

function setup(overrides: Partial<BriefingDeps> = {}, outcome: 'plays' | 'fails' = 'plays') {
	const audios: FakeAudio[] = [];
	const blobs: Blob[] = [];
	const revoked: string[] = [];
	const deps: BriefingDeps = {
		generate: vi.fn(async () => briefing('The machine is calm and protected.')),
		narrate: vi.fn(async () => MP3_BASE64),
		objectUrl: (blob) => {
			blobs.push(blob);
			return `blob:${blobs.length}`;
		},
		revokeUrl: (url) => revoked.push(url),
		makeAudio: (url) => {
			const audio = new FakeAudio(url, outcome);
			audios.push(audio);
			return audio;
		},
		...overrides
	};
	return { card: new BriefingCard(deps), deps, audios, blobs, revoked };
}

describe('briefing', () => {
	it('keeps the briefing and clears the error on success', async () => {
		const { card } = setup();
		card.error = 'old';
		const pending = card.brief();
		expect(card.loading).toBe(true);
		expect(card.error).toBe('');
		await pending;
		expect(card.loading).toBe(false);
		expect(card.briefing?.headline).toBe('All quiet');
	});

	it('shows the back end failure and drops the briefing', async () => {
		const { card } = setup({ generate: vi.fn(async () => Promise.reject('command generate_halvo_briefing not found')) });
		card.briefing = briefing('before');
		await card.brief();
		expect(card.error).toBe('command generate_halvo_briefing not found');
		expect(card.briefing).toBeNull();
		expect(card.loading).toBe(false);
	});

	it.each([
		['critical', 'critical'],
		['alert', 'alert'],
		['calm', 'calm'],
		['tense', 'calm']
	])('tints mood %s as %s', (mood, tone) => {
		expect(moodTone(mood)).toBe(tone);
	});
});

describe('narration', () => {
	it.each([
		['', EMPTY_NARRATIVE],
		['four', EMPTY_NARRATIVE]
	])('refuses narrative %j without calling the back end', async (narrative, message) => {
		const { card, deps } = setup();
		card.briefing = briefing(narrative);
		await card.readAloud();
		expect(card.error).toBe(message);
		expect(deps.narrate).not.toHaveBeenCalled();
		expect(card.narrating).toBe(false);
	});

	const KEY_MISSING = 'ElevenLabs API key not found. Add it in Settings to enable voice briefings.';

	it.each([
		['nothing', async () => null, EMPTY_AUDIO],
		['99 characters', async () => 'A'.repeat(99), EMPTY_AUDIO],
		['a failure', () => Promise.reject(KEY_MISSING), NARRATION_FAILED + KEY_MISSING],
		['text that is not Base64', async () => '!'.repeat(120), NARRATION_FAILED]
	])('answers %s with its message', async (_what, answer, message) => {
		const { card, audios } = setup({ narrate: vi.fn(answer) });
		card.briefing = briefing('Five or more characters.');
		await card.readAloud();
		expect(card.error.startsWith(message)).toBe(true);
		expect(audios).toEqual([]);
		expect(card.narrating).toBe(false);
		expect(card.playing).toBe(false);
	});

	it('plays the decoded MP3 from a local object URL until it ends', async () => {
		const { card, deps, audios, blobs } = setup();
		card.briefing = briefing('Five or more characters.');
		const pending = card.readAloud();
		expect(card.narrating).toBe(true);
		await pending;
		expect(deps.narrate).toHaveBeenCalledWith('Five or more characters.');
		expect(blobs[0].type).toBe('audio/mpeg');
		expect(await bytesOf(blobs[0])).toEqual(MP3_BYTES);
		expect(audios[0].url).toBe('blob:1');
		expect(card.playing).toBe(true);
		expect(card.narrating).toBe(false);
		audios[0].onended?.();
		expect(card.playing).toBe(false);
	});

	it('stops the audio already playing when a new narration starts', async () => {
		const { card, audios, revoked } = setup();
		card.briefing = briefing('Five or more characters.');
		await card.readAloud();
		await card.readAloud();
		expect(audios).toHaveLength(2);
		expect(audios[0].paused).toBe(true);
		expect(revoked).toEqual(['blob:1']);
		// The old element's end no longer speaks for the new one.
		audios[0].onended?.();
		expect(card.playing).toBe(true);
	});

	it.each(['play is refused', 'the element reports an error'])('reports a playback failure when %s', async (how) => {
		const { card, audios } = setup({}, how === 'play is refused' ? 'fails' : 'plays');
		card.briefing = briefing('Five or more characters.');
		await card.readAloud();
		if (how !== 'play is refused') audios[0].onerror?.();
		expect(card.error).toBe(PLAYBACK_FAILED);
		expect(card.playing).toBe(false);
		expect(card.narrating).toBe(false);
	});

	it('does nothing without a briefing', async () => {
		const { card, deps } = setup();
		await card.readAloud();
		expect(deps.narrate).not.toHaveBeenCalled();
		expect(card.error).toBe('');
	});
});
