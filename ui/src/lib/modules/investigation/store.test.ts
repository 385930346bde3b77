import { describe, expect, it, vi } from 'vitest';
import type { InvestigationDossier } from './api';
import { CLIPBOARD_EMPTY, InvestigationStore, type InvestigationDeps, type PlayerAudio } from './store.svelte';

const DOSSIER: InvestigationDossier = {
	case_id: 'HLX-1',
	created_at: 'now',
	classification: 'CONFIDENTIAL',
	subject: 'General security investigation',
	findings: [],
	risk_assessment: 'LOW — No immediate threats detected',
	narrative: 'Case closed.',
	analyst_notes: '0 findings extracted. 0 critical, 0 high severity.'
};

function fakeAudio(): PlayerAudio {
	return { play: vi.fn(async () => {}), pause: vi.fn(), onended: null, onerror: null, ontimeupdate: null, currentTime: 0, duration: NaN };
}

function deps(overrides: Partial<InvestigationDeps> = {}) {
	const timers: (() => void)[] = [];
	const audio = fakeAudio();
	const d: InvestigationDeps = {
		objectUrl: vi.fn(() => 'blob:1'),
		revokeUrl: vi.fn(),
		makeAudio: vi.fn(() => audio),
		hasMistralKey: async () => true,
		hasElevenlabsKey: async () => true,
		storeElevenlabsKey: async () => null,
		generate: vi.fn(async () => DOSSIER),
		narrate: async () => 'SUQz',
		listen: async () => () => {},
		readDataUrl: vi.fn(async () => 'data:image/png;base64,iVBOR'),
		readClipboard: async () => {
			throw new Error('denied');
		},
		later: (run) => void timers.push(run),
		...overrides
	};
	return { d, timers, audio };
}

describe('investigation store', () => {
	it.each([
		['a key at the bound', ` ${'k'.repeat(4096)} `, null, 1],
		['a key past the bound', 'k'.repeat(4097), 'ElevenLabs API key: at most 4,096 characters', 0]
	])('sends %s only within the back end\'s bound, saying why under the field', async (_case, typed, problem, sent) => {
		const storeElevenlabsKey = vi.fn(async () => null);
		const store = new InvestigationStore(deps({ storeElevenlabsKey }).d);
		store.keyInput = typed;
		expect(store.keyProblem).toBe(problem);
		await store.saveKey();
		expect(storeElevenlabsKey).toHaveBeenCalledTimes(sent);
		expect(store.error).toBe('');
	});

	it('loads an image, sends null for an empty context and keeps the stage message', async () => {
		const { d } = deps();
		const store = new InvestigationStore(d);
		await store.loadFile(new Blob(['x'], { type: 'image/png' }));
		expect(store.image).toBe('iVBOR');
		await store.launch();
		expect(d.generate).toHaveBeenCalledWith('iVBOR', null);
		expect(store.dossier).toEqual(DOSSIER);
		expect(store.investigating).toBe(false);
		expect(store.stage).toBe('');
		expect(store.stageMessage).toBe('Initiating investigation...');
	});

	it('refuses a file above 5 MiB before reading it, and drops that are not images', async () => {
		const { d } = deps();
		const store = new InvestigationStore(d);
		await store.loadFile({ size: 5 * 1024 * 1024 + 1, type: 'image/png' } as Blob);
		expect(store.error).toBe('Image too large: 5242881 bytes; the limit is 5242880 bytes (5 MiB)');
		await store.drop([new File(['text'], 'a.txt', { type: 'text/plain' })]);
		expect(d.readDataUrl).not.toHaveBeenCalled();
		expect(store.image).toBe('');
	});

	it('a failed investigation keeps the image and context', async () => {
		const { d } = deps({ generate: async () => Promise.reject('Pixtral error (401 Unauthorized): no') });
		const store = new InvestigationStore(d);
		await store.loadFile(new Blob(['x']));
		store.context = 'DESK-042';
		await store.launch();
		expect(store.error).toBe('Pixtral error (401 Unauthorized): no');
		expect(store.image).toBe('iVBOR');
		expect(store.context).toBe('DESK-042');
	});

	it('the clipboard timer clears only its own notice', async () => {
		const { d, timers } = deps();
		const store = new InvestigationStore(d);
		await store.paste();
		expect(store.error).toBe(CLIPBOARD_EMPTY);
		timers[0]();
		expect(store.error).toBe('');
		await store.paste();
		store.error = 'a newer error';
		timers[1]();
		expect(store.error).toBe('a newer error');
	});

	it('plays the narration, stops it, and lets the object URL go with New Investigation', async () => {
		const { d, audio } = deps();
		const store = new InvestigationStore(d);
		await store.loadFile(new Blob(['x']));
		await store.launch();
		await store.narrate();
		expect(store.voicePlaying).toBe(true);
		audio.currentTime = 65;
		audio.duration = NaN;
		audio.ontimeupdate!();
		expect([store.currentTime, store.duration]).toEqual([65, 0]);
		store.stop();
		expect(audio.currentTime).toBe(0);
		expect(store.voicePlaying).toBe(false);
		store.reset();
		expect(d.revokeUrl).toHaveBeenCalledWith('blob:1');
		expect(store.dossier).toBeNull();
		expect(store.image).toBe('');
	});

	it('a failed narration keeps the dossier', async () => {
		const { d } = deps({ narrate: async () => Promise.reject('ElevenLabs error (500 Internal Server Error): ') });
		const store = new InvestigationStore(d);
		await store.loadFile(new Blob(['x']));
		await store.launch();
		await store.narrate();
		expect(store.error).toBe('ElevenLabs error (500 Internal Server Error): ');
		expect(store.dossier).toEqual(DOSSIER);
		expect(store.voiceLoading).toBe(false);
	});
});
