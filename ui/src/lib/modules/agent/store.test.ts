import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellEvent } from '$lib/api/shell';
import type { AgentStatus, LocalModel, StreamChunk } from './api';
import { LONG_TEXT_LIMIT as MESSAGE_LIMIT, SHORT_TEXT_LIMIT as KEY_LIMIT } from '$lib/components/fieldChecks';
import { CopilotStore, OFFLINE_STATUS, QUICK_PROMPTS, type AudioLike, type CopilotDeps } from './store.svelte';

const model = (name: string, size: number | null = null): LocalModel => ({ name, size, modified_at: null, digest: null });

const ONLINE: AgentStatus = {
	connected: true,
	available_models: [model('llama3'), model('ministral:8b', 5e9), model('mistral-large-3:675b')],
	current_model: 'mistral-large-3:675b',
	session_active: false
};

const NOT_STORED = 'Failed to delete API key: Failed to delete API key: Failed to delete key: No matching entry found in secure storage';

type Handler = (event: ShellEvent<StreamChunk>) => void;

function fakeDeps(overrides: Partial<CopilotDeps['commands']> = {}, keys: Partial<CopilotDeps['keys']> = {}) {
	const handlers = new Map<string, Handler>();
	const unlistened: string[] = [];
	const audio: AudioLike & { played: boolean; paused: boolean } = {
		played: false,
		paused: false,
		onended: null,
		onerror: null,
		play() {
			this.played = true;
			return Promise.resolve();
		},
		pause() {
			this.paused = true;
		}
	};
	const deps: CopilotDeps = {
		commands: {
			getAgentStatus: vi.fn(() => Promise.resolve(ONLINE)),
			chatWithAgent: vi.fn(() => Promise.resolve('whole reply')),
			chatWithAgentStream: vi.fn(() => Promise.resolve('streamed')),
			clearAgentSession: vi.fn(() => Promise.resolve(null)),
			resetAgentClient: vi.fn(() => Promise.resolve('reset')),
			narrateDossier: vi.fn(() => Promise.resolve(btoa('mp3 bytes'))),
			...overrides
		},
		keys: {
			hasMistralApiKey: vi.fn(() => Promise.resolve(false)),
			hasOllamaApiKey: vi.fn(() => Promise.resolve(false)),
			hasElevenlabsApiKey: vi.fn(() => Promise.resolve(true)),
			storeMistralApiKey: vi.fn(() => Promise.resolve(null)),
			storeOllamaApiKey: vi.fn(() => Promise.resolve(null)),
			deleteMistralApiKey: vi.fn(() => Promise.resolve(null)),
			deleteOllamaApiKey: vi.fn(() => Promise.resolve(null)),
			...keys
		},
		listen: vi.fn(<T>(event: string, handler: (event: ShellEvent<T>) => void) => {
			handlers.set(event, handler as unknown as Handler);
			return Promise.resolve(() => unlistened.push(event));
		}) as CopilotDeps['listen'],
		now: () => '2026-03-01T12:00:00.000Z',
		objectUrl: () => 'blob:audio',
		revokeUrl: vi.fn(),
		makeAudio: vi.fn(() => audio)
	};
	const emit = (event: string, payload: StreamChunk) => handlers.get(event)?.({ event, id: 1, payload });
	return { deps, emit, unlistened, audio };
}

afterEach(() => vi.restoreAllMocks());

describe('opening the page', () => {
	it('loads the status, selects a family model, reads the keys and listens to both events', async () => {
		const { deps } = fakeDeps({}, { hasOllamaApiKey: vi.fn(() => Promise.resolve(true)) });
		const store = new CopilotStore(deps);
		await store.open();
		expect(store.connected).toBe(true);
		expect(store.familyModels.map((m) => m.name)).toEqual(['ministral:8b', 'mistral-large-3:675b']);
		expect(store.selectedModel).toBe('mistral-large-3:675b');
		expect(store.keyStored).toBe(true);
		expect(store.voiceKeyStored).toBe(true);
		expect(vi.mocked(deps.listen).mock.calls.map(([event]) => event)).toEqual(['agent-stream', 'agent-stream-done']);
	});

	it('shows an offline status and no stored key when those calls fail', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const { deps } = fakeDeps(
			{ getAgentStatus: vi.fn(() => Promise.reject('Ollama not running. Start with: ollama serve')) },
			{ hasMistralApiKey: vi.fn(() => Promise.reject('locked')), hasElevenlabsApiKey: vi.fn(() => Promise.reject('x')) }
		);
		const store = new CopilotStore(deps);
		await store.open();
		expect(store.status).toEqual(OFFLINE_STATUS);
		expect(store.connected).toBe(false);
		expect(store.keyStored).toBe(false);
		expect(store.voiceKeyStored).toBe(false);
		expect(errors.mock.calls.map(([text]) => text)).toEqual(['Failed to get agent status:', 'Failed to check API key:']);
	});

	it('drops both subscriptions on leaving, also one that answers after', async () => {
		const { deps, unlistened } = fakeDeps();
		const store = new CopilotStore(deps);
		await store.open();
		store.close();
		expect(unlistened).toEqual(['agent-stream', 'agent-stream-done']);

		const late = fakeDeps();
		let answer: (unlisten: () => void) => void = () => undefined;
		const listen = vi.fn(() => new Promise<() => void>((resolve) => (answer = resolve)));
		late.deps.listen = listen as unknown as CopilotDeps['listen'];
		const early = new CopilotStore(late.deps);
		const opening = early.open();
		await vi.waitFor(() => expect(listen).toHaveBeenCalledTimes(1));
		early.close();
		answer(() => late.unlistened.push('agent-stream'));
		await opening;
		expect(late.unlistened).toEqual(['agent-stream']);
		expect(listen).toHaveBeenCalledTimes(1);
	});
});

describe('a turn', () => {
	async function opened(overrides: Partial<CopilotDeps['commands']> = {}) {
		const fake = fakeDeps(overrides);
		const store = new CopilotStore(fake.deps);
		await store.open();
		return { store, ...fake };
	}

	it('streams into a placeholder that the end event finishes', async () => {
		const { store, deps, emit } = await opened();
		store.input = '  hello  ';
		const turn = store.send();
		expect(store.input).toBe('');
		expect(store.loading).toBe(true);
		expect(store.messages.map((m) => [m.role, m.content, m.streaming])).toEqual([
			['user', 'hello', undefined],
			['assistant', '', true]
		]);
		expect(deps.commands.chatWithAgentStream).toHaveBeenCalledWith('hello', 'mistral-large-3:675b');
		emit('agent-stream', { content: 'Hel', done: false, model: 'mistral-large-latest' });
		emit('agent-stream', { content: 'lo', done: false, model: '' });
		expect(store.messages[1].content).toBe('Hello');
		expect(store.streamingModel).toBe('mistral-large-latest');
		await turn;
		expect(store.loading).toBe(true);
		emit('agent-stream-done', { content: '', done: true, model: '' });
		expect(store.messages[1].streaming).toBe(false);
		expect(store.messages[1].model).toBe('mistral-large-latest');
		expect(store.loading).toBe(false);
		// A late piece touches nothing that is finished.
		emit('agent-stream', { content: 'late', done: false, model: 'x' });
		expect(store.messages[1].content).toBe('Hello');
	});

	it('replaces a failed stream and its partial text with one error message', async () => {
		let fail: (reason: string) => void = () => undefined;
		const { store, emit } = await opened({ chatWithAgentStream: vi.fn(() => new Promise<string>((_, reject) => (fail = reject))) });
		const turn = store.send(QUICK_PROMPTS.firewall);
		emit('agent-stream', { content: 'Part', done: false, model: 'm' });
		fail('Stream error: connection reset');
		await turn;
		expect(store.messages.map((m) => [m.role, m.content])).toEqual([
			['user', QUICK_PROMPTS.firewall],
			['assistant', 'Error: Stream error: connection reset']
		]);
		expect(store.loading).toBe(false);
	});

	it('sends a whole turn in batch mode, with no model when none is selected', async () => {
		const { store, deps } = await opened({ getAgentStatus: vi.fn(() => Promise.resolve({ ...ONLINE, available_models: [model('llama3')] })) });
		store.streaming = false;
		await store.send('hi');
		expect(deps.commands.chatWithAgent).toHaveBeenCalledWith('hi', null);
		expect(store.messages.map((m) => [m.role, m.content, m.streaming])).toEqual([
			['user', 'hi', undefined],
			['assistant', 'whole reply', undefined]
		]);
		expect(store.loading).toBe(false);
	});

	it('refuses an empty text and a second turn while one is under way', async () => {
		const { store, deps } = await opened({ chatWithAgentStream: vi.fn(() => new Promise<string>(() => undefined)) });
		await store.send('   ');
		void store.send('first');
		await store.send('second');
		expect(deps.commands.chatWithAgentStream).toHaveBeenCalledTimes(1);
		expect(store.messages).toHaveLength(2);
	});

	it('empties the list only when the session was cleared', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const clear = vi.fn().mockRejectedValueOnce('busy').mockResolvedValueOnce(null);
		const { store } = await opened({ clearAgentSession: clear });
		store.streaming = false;
		await store.send('hi');
		await store.clear();
		expect(store.messages).toHaveLength(2);
		expect(errors).toHaveBeenCalledWith('Failed to clear session:', 'busy');
		await store.clear();
		expect(store.messages).toEqual([]);
	});
});

describe('the key', () => {
	it('is stored under the chosen provider only, then the client is reset and the status read again', async () => {
		for (const provider of ['mistral', 'ollama'] as const) {
			const { deps } = fakeDeps();
			const store = new CopilotStore(deps);
			await store.open();
			store.keyProvider = provider;
			store.keyInput = '  sk-typed  ';
			await store.saveKey();
			const [used, unused] = provider === 'mistral' ? ['storeMistralApiKey', 'storeOllamaApiKey'] : ['storeOllamaApiKey', 'storeMistralApiKey'];
			expect(deps.keys[used as 'storeMistralApiKey']).toHaveBeenCalledWith('sk-typed');
			expect(deps.keys[unused as 'storeMistralApiKey']).not.toHaveBeenCalled();
			expect(store.storedKeys[provider]).toBe(true);
			expect(store.keyInput).toBe('');
			expect(deps.commands.resetAgentClient).toHaveBeenCalledTimes(1);
			expect(deps.commands.getAgentStatus).toHaveBeenCalledTimes(2);
			expect(store.saving).toBe(false);
		}
	});

	it('is deleted where it is stored; an entry already gone counts as removed', async () => {
		const { deps } = fakeDeps(
			{},
			{
				hasMistralApiKey: vi.fn(() => Promise.resolve(true)),
				hasOllamaApiKey: vi.fn(() => Promise.resolve(true)),
				deleteOllamaApiKey: vi.fn(() => Promise.reject(NOT_STORED))
			}
		);
		const store = new CopilotStore(deps);
		await store.open();
		await store.deleteKey();
		expect(deps.keys.deleteMistralApiKey).toHaveBeenCalledTimes(1);
		expect(store.storedKeys).toEqual({ mistral: false, ollama: false });
		expect(deps.commands.resetAgentClient).toHaveBeenCalledTimes(1);

		const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const other = fakeDeps({}, { hasMistralApiKey: vi.fn(() => Promise.resolve(true)), deleteMistralApiKey: vi.fn(() => Promise.reject('locked')) });
		const kept = new CopilotStore(other.deps);
		await kept.open();
		await kept.deleteKey();
		expect(kept.keyStored).toBe(true);
		expect(other.deps.keys.deleteOllamaApiKey).not.toHaveBeenCalled();
		expect(errors).toHaveBeenCalledWith('Failed to delete API key:', 'locked');
	});
});

describe('reading aloud', () => {
	it('narrates the prepared text, and a second press stops it', async () => {
		const { deps, audio } = fakeDeps();
		const store = new CopilotStore(deps);
		await store.open();
		store.streaming = false;
		vi.mocked(deps.commands.chatWithAgent).mockResolvedValueOnce('**Patch** now');
		await store.send('hi');
		await store.speak(1);
		expect(deps.commands.narrateDossier).toHaveBeenCalledWith('Patch now', null);
		expect(audio.played).toBe(true);
		expect(store.narrating).toBe(1);
		await store.speak(1);
		expect(audio.paused).toBe(true);
		expect(store.narrating).toBe(null);
		await store.speak(0);
		expect(deps.commands.narrateDossier).toHaveBeenCalledTimes(1);
	});

	it('just ends narrating when the speech command fails', async () => {
		const { deps } = fakeDeps({ narrateDossier: vi.fn(() => Promise.reject('command narrate_dossier not found')) });
		const store = new CopilotStore(deps);
		await store.open();
		store.streaming = false;
		await store.send('hi');
		await store.speak(1);
		expect(store.narrating).toBe(null);
		expect(store.messages).toHaveLength(2);
	});
});

describe('what the page checks before sending', () => {
	it.each([
		['a key at the bound is stored', 'key', 'k'.repeat(KEY_LIMIT), null],
		['a key past the bound is refused under its field', 'key', 'k'.repeat(KEY_LIMIT + 1), 'API key: at most 4,096 characters'],
		// The back end counts bytes: 2,049 two-byte letters are past its bound.
		['a key of two-byte letters past the bound in bytes is refused', 'key', 'é'.repeat(2049), 'API key: at most 4,096 characters'],
		['a message at the bound is sent', 'message', 'm'.repeat(MESSAGE_LIMIT), null],
		['a message past the bound is refused under its box', 'message', 'm'.repeat(MESSAGE_LIMIT + 1), 'Message: at most 65,536 characters']
	])('%s', async (_, field, text, error) => {
		const { deps } = fakeDeps();
		const store = new CopilotStore(deps);
		await store.open();
		if (field === 'key') {
			store.keyInput = text;
			await store.saveKey();
			expect(store.keyError).toBe(error);
			expect(deps.keys.storeMistralApiKey).toHaveBeenCalledTimes(error ? 0 : 1);
		} else {
			store.input = text;
			expect(store.inputError).toBe(error);
			await store.send();
			expect(deps.commands.chatWithAgentStream).toHaveBeenCalledTimes(error ? 0 : 1);
			// A refused message stays in the box for the user to shorten.
			expect(store.input).toBe(error ? text : '');
		}
	});

	it('shows a failure to store the key in plain words, once prefixed', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const { deps } = fakeDeps({}, { storeMistralApiKey: vi.fn(() => Promise.reject('Failed to store API key: secure storage is locked')) });
		const store = new CopilotStore(deps);
		await store.open();
		store.keyInput = 'sk-typed';
		await store.saveKey();
		expect(store.keyError).toBe('Failed to store API key: secure storage is locked');
		expect(store.storedKeys.mistral).toBe(false);
	});
});
