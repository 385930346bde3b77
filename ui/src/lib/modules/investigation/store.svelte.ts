/** The investigation page's state and flows: the evidence image, the dossier request and its progress, the briefing read aloud and the voice key. */
import { fieldError } from '$lib/components/fieldChecks';
import { errorText } from '$lib/errors';
import { listen, type ShellEvent, type UnlistenFn } from '$lib/api/shell';
import { narrateDossier } from '$lib/modules/agent/api';
import * as keys from '$lib/modules/settings/api';
import { browserAudio, mp3Blob, type AudioLike, type AudioSeams } from '$lib/utils/audio';
import { generateInvestigationDossier, type DossierProgress, type InvestigationDossier } from './api';
import { dataUrlPayload, MAX_IMAGE_BYTES, severityCounts, tooLargeText } from './helpers';

export const PROGRESS_EVENT = 'dossier-progress';
export const CLIPBOARD_EMPTY = 'No image found on clipboard';
const CLIPBOARD_NOTICE_MS = 3000;

/** An audio element as far as the player follows it. */
export interface PlayerAudio extends AudioLike {
	currentTime: number;
	duration: number;
	ontimeupdate: (() => void) | null;
}

export interface InvestigationDeps extends AudioSeams {
	hasMistralKey(): Promise<boolean>;
	hasElevenlabsKey(): Promise<boolean>;
	storeElevenlabsKey(key: string): Promise<unknown>;
	generate(image: string, context: string | null): Promise<InvestigationDossier>;
	narrate(text: string): Promise<string>;
	listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn>;
	readDataUrl(file: Blob): Promise<string>;
	readClipboard(): Promise<ClipboardItems>;
	later(run: () => void, ms: number): void;
}

function readDataUrl(file: Blob): Promise<string> {
	return new Promise((resolve, reject) => {
		const reader = new FileReader();
		reader.onload = () => resolve(String(reader.result));
		reader.onerror = () => reject(reader.error);
		reader.readAsDataURL(file);
	});
}

export const shellDeps: InvestigationDeps = {
	...browserAudio,
	hasMistralKey: keys.hasMistralApiKey,
	hasElevenlabsKey: keys.hasElevenlabsApiKey,
	storeElevenlabsKey: keys.storeElevenlabsApiKey,
	generate: generateInvestigationDossier,
	narrate: (text) => narrateDossier(text, null),
	listen,
	readDataUrl,
	readClipboard: () => navigator.clipboard.read(),
	later: (run, ms) => void setTimeout(run, ms)
};

export class InvestigationStore {
	dossier = $state<InvestigationDossier | null>(null);
	investigating = $state(false);
	stage = $state('');
	stageMessage = $state('');
	error = $state('');
	dragging = $state(false);
	preview = $state('');
	image = $state('');
	context = $state('');
	hasMistralKey = $state(false);
	hasElevenlabsKey = $state(false);
	voiceLoading = $state(false);
	voicePlaying = $state(false);
	currentTime = $state(0);
	duration = $state(0);
	keyFormShown = $state(false);
	keyInput = $state('');
	keySaving = $state(false);

	counts = $derived(severityCounts(this.dossier?.findings));
	/** A key longer than the back end takes is not sent; the field says so. */
	keyProblem = $derived(fieldError('ElevenLabs API key', this.keyInput.trim()));

	#unlisten: UnlistenFn | null = null;
	#closed = false;
	#audio: PlayerAudio | null = null;
	#audioUrl: string | null = null;

	constructor(private readonly deps: InvestigationDeps = shellDeps) {}

	async open(): Promise<void> {
		try {
			const unlisten = await this.deps.listen<DossierProgress>(PROGRESS_EVENT, ({ payload }) => {
				this.stage = payload.stage;
				this.stageMessage = payload.message;
			});
			if (this.#closed) unlisten();
			else this.#unlisten = unlisten;
		} catch (error) {
			console.error('Failed to listen for progress:', error);
		}
		try {
			this.hasMistralKey = (await this.deps.hasMistralKey()) === true;
			this.hasElevenlabsKey = (await this.deps.hasElevenlabsKey()) === true;
		} catch {
			// Both flags keep what they hold.
		}
	}

	close(): void {
		this.#closed = true;
		this.#unlisten?.();
		this.#unlisten = null;
		this.#dropAudio();
	}

	/** A chosen, dropped or pasted file; one above the limit is refused before it is read. */
	async loadFile(file: Blob): Promise<void> {
		if (file.size > MAX_IMAGE_BYTES) {
			this.error = tooLargeText(file.size);
			return;
		}
		try {
			const url = await this.deps.readDataUrl(file);
			this.preview = url;
			this.image = dataUrlPayload(url);
		} catch (error) {
			this.error = errorText(error);
		}
	}

	async drop(files: FileList | File[] | null | undefined): Promise<void> {
		this.dragging = false;
		const file = files?.[0];
		if (file && file.type.startsWith('image/')) await this.loadFile(file);
	}

	async paste(): Promise<void> {
		let items: ClipboardItems;
		try {
			items = await this.deps.readClipboard();
		} catch {
			this.error = CLIPBOARD_EMPTY;
			// Only this notice goes with the timer; a newer error stays.
			this.deps.later(() => {
				if (this.error === CLIPBOARD_EMPTY) this.error = '';
			}, CLIPBOARD_NOTICE_MS);
			return;
		}
		for (const item of items) {
			const type = item.types.find((candidate) => candidate.startsWith('image/'));
			if (!type) continue;
			const blob = await item.getType(type);
			await this.loadFile(new File([blob], 'clipboard.png', { type }));
			return;
		}
	}

	async launch(): Promise<void> {
		if (!this.image || this.investigating) return;
		this.investigating = true;
		this.error = '';
		this.stage = 'starting';
		this.stageMessage = 'Initiating investigation...';
		try {
			this.dossier = await this.deps.generate(this.image, this.context === '' ? null : this.context);
		} catch (error) {
			this.error = errorText(error);
		} finally {
			this.investigating = false;
			this.stage = '';
		}
	}

	async narrate(): Promise<void> {
		if (!this.dossier || this.voiceLoading) return;
		this.voiceLoading = true;
		try {
			const audio = await this.deps.narrate(this.dossier.narrative);
			this.#play(mp3Blob(audio));
		} catch (error) {
			this.error = errorText(error);
		} finally {
			this.voiceLoading = false;
		}
	}

	pause(): void {
		this.#audio?.pause();
		this.voicePlaying = false;
	}

	stop(): void {
		if (this.#audio) {
			this.#audio.pause();
			this.#audio.currentTime = 0;
		}
		this.voicePlaying = false;
		this.currentTime = 0;
	}

	reset(): void {
		this.stop();
		this.#dropAudio();
		this.dossier = null;
		this.preview = '';
		this.image = '';
		this.context = '';
		this.error = '';
	}

	async saveKey(): Promise<void> {
		const key = this.keyInput.trim();
		if (!key || this.keySaving || this.keyProblem) return;
		this.keySaving = true;
		try {
			await this.deps.storeElevenlabsKey(key);
			this.hasElevenlabsKey = true;
			this.keyInput = '';
			this.keyFormShown = false;
		} catch (error) {
			this.error = errorText(error);
		} finally {
			this.keySaving = false;
		}
	}

	#play(blob: Blob): void {
		this.#dropAudio();
		const url = this.deps.objectUrl(blob);
		const audio = this.deps.makeAudio(url) as PlayerAudio;
		this.#audio = audio;
		this.#audioUrl = url;
		audio.ontimeupdate = () => {
			this.currentTime = audio.currentTime;
			this.duration = Number.isFinite(audio.duration) ? audio.duration : 0;
		};
		audio.onended = () => {
			if (this.#audio === audio) this.voicePlaying = false;
		};
		audio.onerror = audio.onended;
		this.voicePlaying = true;
		audio.play().catch(() => {
			if (this.#audio === audio) this.voicePlaying = false;
		});
	}

	/** Pauses and lets the audio go, with its object URL. */
	#dropAudio(): void {
		this.#audio?.pause();
		this.#audio = null;
		if (this.#audioUrl) this.deps.revokeUrl(this.#audioUrl);
		this.#audioUrl = null;
		this.voicePlaying = false;
		this.currentTime = 0;
		this.duration = 0;
	}
}
