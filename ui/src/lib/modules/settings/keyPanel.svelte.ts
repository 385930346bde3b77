/** State of the "AI API Keys" card: which keys are stored, the fields, the provider and the last message. */
import { getAiProvider } from './api';
import { fieldError } from '$lib/components/fieldChecks';
import { KEY_ROWS, UNKNOWN_PROVIDER, type KeyId, type KeyRow } from './apiKeys';

export const MESSAGE_CLEAR_MS = 3000;

export interface KeyMessage {
	text: string;
	ok: boolean;
}

type PerKey<T> = Record<KeyId, T>;

const perKey = <T>(value: T): PerKey<T> => ({ mistral: value, ollama: value, elevenlabs: value });

export class KeyPanel {
	input = $state(perKey(''));
	present = $state(perKey(false));
	saving = $state(perKey(false));
	provider = $state(UNKNOWN_PROVIDER);
	message = $state<KeyMessage | null>(null);

	#clearTimer: ReturnType<typeof setTimeout> | undefined;

	constructor(
		private readonly rows: readonly KeyRow[] = KEY_ROWS,
		private readonly readProvider: () => Promise<string> = getAiProvider
	) {}

	/** Each answer is kept as it arrives; the first failure ends the sequence. */
	async load(): Promise<void> {
		try {
			for (const row of this.rows) this.present[row.id] = (await row.has()) === true;
			this.provider = await this.readProvider();
		} catch (error) {
			console.error('Failed to load API key status:', error);
		}
	}

	/** What the field shows under it: a key the back end would refuse is not sent. */
	problem(id: KeyId): string | null {
		return fieldError(this.#row(id).title, this.input[id].trim());
	}

	canSave(id: KeyId): boolean {
		return !this.saving[id] && this.input[id].trim() !== '' && this.problem(id) === null;
	}

	async save(id: KeyId): Promise<void> {
		if (!this.canSave(id)) return;
		const row = this.#row(id);
		this.saving[id] = true;
		try {
			await row.store(this.input[id].trim());
			this.present[id] = true;
			this.input[id] = '';
			this.#say(row.messages.saved, true);
			if (row.choosesProvider) await this.#refreshProvider();
		} catch {
			this.#say(row.messages.saveFailed, false);
		} finally {
			this.saving[id] = false;
		}
	}

	async remove(id: KeyId): Promise<void> {
		const row = this.#row(id);
		try {
			await row.remove();
			this.present[id] = false;
			if (row.choosesProvider) await this.#refreshProvider();
			this.#say(row.messages.removed, true);
		} catch {
			this.#say(row.messages.removeFailed, false);
		}
	}

	/** Stops a pending clear when the page goes away. */
	dispose(): void {
		clearTimeout(this.#clearTimer);
	}

	#row(id: KeyId): KeyRow {
		return this.rows.find((row) => row.id === id)!;
	}

	async #refreshProvider(): Promise<void> {
		try {
			this.provider = await this.readProvider();
		} catch {
			// The key itself was stored or removed; the badge keeps its last known provider.
		}
	}

	// A failure stays until the next message; a success goes after a while, unless replaced first.
	#say(text: string, ok: boolean): void {
		clearTimeout(this.#clearTimer);
		this.message = { text, ok };
		if (ok) this.#clearTimer = setTimeout(() => (this.message = null), MESSAGE_CLEAR_MS);
	}
}
