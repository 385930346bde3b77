/** The Copilot page's state and flows: the status and models, turns streamed or whole, the key, clearing and reading aloud. */
import { LONG_TEXT_LIMIT, SHORT_TEXT_LIMIT, fieldError } from '$lib/components/fieldChecks';
import { errorText, prefixedErrorText } from '$lib/errors';
import { browserAudio, mp3Blob, type AudioLike } from '$lib/utils/audio';
import { listen, type ShellEvent, type UnlistenFn } from '$lib/api/shell';
import * as settingsApi from '$lib/modules/settings/api';
import * as api from './api';
import type { AgentStatus, StreamChunk } from './api';
import { familyModels, selectedModelFor, speechText } from './models';

export const STREAM_EVENT = 'agent-stream';
export const STREAM_DONE_EVENT = 'agent-stream-done';

/** The local Ollama address the settings panel starts with; the page sends it nowhere. */
export const LOCAL_ENDPOINT = 'http://localhost:11434';
export const ENDPOINT_NOTE = 'Shown only: the address comes from the provider configuration, and this page does not change it.';

export const OFFLINE_STATUS: AgentStatus = { connected: false, available_models: [], current_model: '', session_active: false };

export const QUICK_PROMPTS = {
	securityAudit: 'Analyze my current security posture and provide recommendations',
	scanFolder: 'Scan my Documents folder and analyze its health',
	threatLandscape: 'What are the top security risks I should be aware of right now?',
	firewall: 'Analyze my firewall configuration and suggest improvements',
	scanDownloads: 'Scan my Downloads folder for suspicious files and malware indicators'
} as const;

/** Where the one typed key is stored: each provider has its own entry. */
export type KeyProvider = 'mistral' | 'ollama';
export const KEY_PROVIDERS: readonly { id: KeyProvider; label: string }[] = [
	{ id: 'mistral', label: 'Mistral API' },
	{ id: 'ollama', label: 'Ollama Cloud' }
];

const NOT_STORED = 'No matching entry found in secure storage';

/** The back end's bounds: a key is a short text, a message a long one. */
const messageError = (text: string) => fieldError('Message', text, { limit: LONG_TEXT_LIMIT });
const keyError = (text: string) => fieldError('API key', text, { limit: SHORT_TEXT_LIMIT });

export interface CopilotMessage {
	role: 'user' | 'assistant';
	content: string;
	timestamp: string;
	model?: string;
	streaming?: boolean;
}

export type { AudioLike };

/** What the page asks of the back end and the browser; tests give their own. */
export interface CopilotDeps {
	commands: Pick<typeof api, 'getAgentStatus' | 'chatWithAgent' | 'chatWithAgentStream' | 'clearAgentSession' | 'resetAgentClient' | 'narrateDossier'>;
	keys: Pick<
		typeof settingsApi,
		| 'hasMistralApiKey'
		| 'hasOllamaApiKey'
		| 'hasElevenlabsApiKey'
		| 'storeMistralApiKey'
		| 'storeOllamaApiKey'
		| 'deleteMistralApiKey'
		| 'deleteOllamaApiKey'
	>;
	listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn>;
	now(): string;
	objectUrl(blob: Blob): string;
	revokeUrl(url: string): void;
	makeAudio(url: string): AudioLike;
}

export const shellDeps: CopilotDeps = {
	commands: api,
	keys: settingsApi,
	listen,
	now: () => new Date().toISOString(),
	...browserAudio
};

export class CopilotStore {
	status = $state<AgentStatus | null>(null);
	messages = $state<CopilotMessage[]>([]);
	input = $state('');
	loading = $state(false);
	settingsOpen = $state(false);
	selectedModel = $state('');
	endpoint = $state(LOCAL_ENDPOINT);
	keyInput = $state('');
	keyProvider = $state<KeyProvider>('mistral');
	storedKeys = $state<Record<KeyProvider, boolean>>({ mistral: false, ollama: false });
	saving = $state(false);
	keyVisible = $state(false);
	streaming = $state(true);
	streamingModel = $state('');
	narrating = $state<number | null>(null);
	voiceKeyStored = $state(false);
	/** What is wrong with the typed key, or why storing it failed; shown under the key field. */
	keyError = $state<string | null>(null);

	/** What is wrong with the typed message; shown under the message box. */
	inputError = $derived(messageError(this.input.trim()));

	connected = $derived(this.status?.connected === true);
	familyModels = $derived(familyModels(this.status?.available_models ?? []));
	keyStored = $derived(this.storedKeys.mistral || this.storedKeys.ollama);

	#unlisten: UnlistenFn[] = [];
	#closed = false;
	#audio: AudioLike | null = null;
	#audioUrl: string | null = null;

	constructor(private readonly deps: CopilotDeps = shellDeps) {}

	/** Opening the page: status, keys, the two events, the voice key. */
	async open(): Promise<void> {
		await this.loadStatus();
		await this.#loadKeys();
		await this.#subscribe();
		try {
			this.voiceKeyStored = (await this.deps.keys.hasElevenlabsApiKey()) === true;
		} catch {
			this.voiceKeyStored = false;
		}
	}

	/** Leaving the page: the subscriptions go, and so does any playback. */
	close(): void {
		this.#closed = true;
		for (const unlisten of this.#unlisten.splice(0)) unlisten();
		this.#stopAudio();
	}

	async loadStatus(): Promise<void> {
		try {
			const status = await this.deps.commands.getAgentStatus();
			this.status = status;
			this.selectedModel = selectedModelFor(status.connected, status.available_models, status.current_model, this.selectedModel);
		} catch (error) {
			console.error('Failed to get agent status:', error);
			this.status = { ...OFFLINE_STATUS };
		}
	}

	/** Enter, the send button or a quick prompt. */
	async send(text: string = this.input): Promise<void> {
		const message = text.trim();
		if (!message || this.loading || messageError(message)) return;
		this.input = '';
		this.loading = true;
		this.streamingModel = this.selectedModel;
		this.messages.push({ role: 'user', content: message, timestamp: this.deps.now() });
		const model = this.selectedModel || null;
		try {
			if (this.streaming) {
				this.messages.push({ role: 'assistant', content: '', streaming: true, model: this.selectedModel, timestamp: this.deps.now() });
				// The events fill the placeholder and end the turn; the answer itself is not used.
				await this.deps.commands.chatWithAgentStream(message, model);
			} else {
				const reply = await this.deps.commands.chatWithAgent(message, model);
				this.messages.push({ role: 'assistant', content: reply, model: this.selectedModel, timestamp: this.deps.now() });
				this.loading = false;
			}
		} catch (error) {
			if (this.messages.at(-1)?.streaming) this.messages.pop();
			this.messages.push({ role: 'assistant', content: `Error: ${errorText(error)}`, timestamp: this.deps.now() });
			this.loading = false;
		}
	}

	onStream(chunk: StreamChunk): void {
		const last = this.messages.at(-1);
		if (!last?.streaming) return;
		last.content += chunk.content ?? '';
		if (chunk.model) this.streamingModel = chunk.model;
	}

	onStreamDone(chunk: StreamChunk): void {
		const last = this.messages.at(-1);
		if (last?.streaming) {
			last.streaming = false;
			last.model = chunk.model || this.streamingModel;
		}
		this.loading = false;
	}

	async clear(): Promise<void> {
		try {
			await this.deps.commands.clearAgentSession();
			this.messages = [];
		} catch (error) {
			console.error('Failed to clear session:', error);
		}
	}

	canSaveKey(): boolean {
		return !this.saving && this.keyInput.trim() !== '';
	}

	/** Stores the typed key under the chosen provider's entry only. */
	async saveKey(): Promise<void> {
		if (!this.canSaveKey()) return;
		const key = this.keyInput.trim();
		this.keyError = keyError(key);
		if (this.keyError) return;
		this.saving = true;
		const provider = this.keyProvider;
		try {
			const store = provider === 'mistral' ? this.deps.keys.storeMistralApiKey : this.deps.keys.storeOllamaApiKey;
			await store(key);
			this.storedKeys[provider] = true;
			this.keyInput = '';
			await this.deps.commands.resetAgentClient();
			await this.loadStatus();
		} catch (error) {
			console.error('Failed to save API key:', error);
			this.keyError = prefixedErrorText('Failed to store API key: ', error);
		} finally {
			this.saving = false;
		}
	}

	/** Removes the entries that are stored; one found missing counts as removed. */
	async deleteKey(): Promise<void> {
		this.saving = true;
		try {
			for (const provider of ['mistral', 'ollama'] as const) {
				if (!this.storedKeys[provider]) continue;
				const remove = provider === 'mistral' ? this.deps.keys.deleteMistralApiKey : this.deps.keys.deleteOllamaApiKey;
				try {
					await remove();
				} catch (error) {
					if (!errorText(error).endsWith(NOT_STORED)) throw error;
				}
				this.storedKeys[provider] = false;
			}
			await this.deps.commands.resetAgentClient();
			await this.loadStatus();
		} catch (error) {
			console.error('Failed to delete API key:', error);
		} finally {
			this.saving = false;
		}
	}

	/** The Speak button: reads a finished reply aloud, or stops the one being read. */
	async speak(index: number): Promise<void> {
		const message = this.messages[index];
		if (this.narrating === index || message?.role !== 'assistant') {
			this.#stopAudio();
			this.narrating = null;
			return;
		}
		this.narrating = index;
		try {
			const audio = await this.deps.commands.narrateDossier(speechText(message.content), null);
			if (this.narrating !== index) return;
			this.#play(mp3Blob(audio), index);
		} catch {
			if (this.narrating === index) this.narrating = null;
		}
	}

	#play(blob: Blob, index: number): void {
		this.#stopAudio();
		const url = this.deps.objectUrl(blob);
		const audio = this.deps.makeAudio(url);
		this.#audio = audio;
		this.#audioUrl = url;
		const ended = () => {
			if (this.#audio !== audio) return;
			this.#stopAudio();
			if (this.narrating === index) this.narrating = null;
		};
		audio.onended = ended;
		audio.onerror = ended;
		audio.play().catch(ended);
	}

	#stopAudio(): void {
		this.#audio?.pause();
		this.#audio = null;
		if (this.#audioUrl) this.deps.revokeUrl(this.#audioUrl);
		this.#audioUrl = null;
	}

	async #loadKeys(): Promise<void> {
		try {
			const mistral = (await this.deps.keys.hasMistralApiKey()) === true;
			const ollama = (await this.deps.keys.hasOllamaApiKey()) === true;
			this.storedKeys = { mistral, ollama };
		} catch (error) {
			console.error('Failed to check API key:', error);
			this.storedKeys = { mistral: false, ollama: false };
		}
	}

	async #subscribe(): Promise<void> {
		const subscriptions: [string, (chunk: StreamChunk) => void][] = [
			[STREAM_EVENT, (chunk) => this.onStream(chunk)],
			[STREAM_DONE_EVENT, (chunk) => this.onStreamDone(chunk)]
		];
		for (const [event, handle] of subscriptions) {
			if (this.#closed) return;
			try {
				const unlisten = await this.deps.listen<StreamChunk>(event, (received) => handle(received.payload));
				// The page may have gone while the shell answered.
				if (this.#closed) unlisten();
				else this.#unlisten.push(unlisten);
			} catch (error) {
				console.error(`Failed to listen for ${event}:`, error);
			}
		}
	}
}
