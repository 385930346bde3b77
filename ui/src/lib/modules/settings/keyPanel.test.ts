import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, payload, removeFakeShell } from '$lib/testing/fake-shell';
import { providerBadge, providerBadgeFilled, storedKeyBadge } from './apiKeys';
import { KeyPanel, MESSAGE_CLEAR_MS } from './keyPanel.svelte';

/** A credential store behind the key commands, answering as the assistant's commands do. */
function keyStore(initial: { mistral?: boolean; ollama?: boolean; elevenlabs?: boolean } = {}, failing: string[] = []) {
	const stored = { mistral: false, ollama: false, elevenlabs: false, ...initial };
	const provider = () => (stored.mistral ? 'mistral' : stored.ollama ? 'ollama-cloud' : 'ollama-local');
	return installFakeShell((m: ChannelMessage) => {
		if (failing.includes(m.cmd)) return { err: `${m.cmd} failed` };
		const match = /^(has|store|delete)_(\w+?)_api_key$/.exec(m.cmd);
		if (m.cmd === 'get_ai_provider') return { ok: provider() };
		if (!match) return { err: `command ${m.cmd} not found` };
		const id = match[2] as keyof typeof stored;
		if (match[1] === 'has') return { ok: stored[id] };
		stored[id] = match[1] === 'store';
		return { ok: null };
	});
}

afterEach(() => {
	removeFakeShell();
	vi.useRealTimers();
});

describe('API key panel', () => {
	it('loads the three flags and the provider in order', async () => {
		const shell = keyStore({ ollama: true, elevenlabs: true });
		const panel = new KeyPanel();
		await panel.load();
		expect(shell.commands()).toEqual(['has_mistral_api_key', 'has_ollama_api_key', 'has_elevenlabs_api_key', 'get_ai_provider']);
		expect(panel.present).toEqual({ mistral: false, ollama: true, elevenlabs: true });
		expect(panel.provider).toBe('ollama-cloud');
	});

	it('stops at the first failure with the console line, keeping what arrived', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const shell = keyStore({ mistral: true }, ['has_ollama_api_key']);
		const panel = new KeyPanel();
		await panel.load();
		expect(shell.commands()).toEqual(['has_mistral_api_key', 'has_ollama_api_key']);
		expect(panel.present.mistral).toBe(true);
		expect(panel.provider).toBe('unknown');
		expect(error).toHaveBeenCalledWith('Failed to load API key status:', 'has_ollama_api_key failed');
	});

	it.each([
		['', false],
		['   ', false],
		['\t \n', false],
		[' sk-1 ', true],
		[` ${'k'.repeat(4096)} `, true],
		['k'.repeat(4097), false]
	])('with field %j allows saving: %s', (text, allowed) => {
		const panel = new KeyPanel();
		panel.input.mistral = text;
		expect(panel.canSave('mistral')).toBe(allowed);
	});

	it('sends no key longer than the back end takes and says why under the field', async () => {
		const shell = keyStore();
		const panel = new KeyPanel();
		panel.input.elevenlabs = 'k'.repeat(4097);
		expect(panel.problem('elevenlabs')).toBe('ElevenLabs Voice API Key: at most 4,096 characters');
		await panel.save('elevenlabs');
		expect(shell.commands()).toEqual([]);
		expect(panel.message).toBeNull();
	});

	it('saving a Mistral key while an Ollama key is stored moves the provider to Mistral', async () => {
		const shell = keyStore({ ollama: true });
		const panel = new KeyPanel();
		await panel.load();
		expect(providerBadge(panel.provider)).toBe('Ollama Cloud');
		panel.input.mistral = '  sk-mistral  ';
		await panel.save('mistral');
		const store = shell.messages.find((m) => m.cmd === 'store_mistral_api_key')!;
		expect(payload(store)).toEqual({ cmd: 'store_mistral_api_key', apiKey: 'sk-mistral' });
		expect(panel.present.mistral).toBe(true);
		expect(panel.input.mistral).toBe('');
		expect(providerBadge(panel.provider)).toBe('Mistral API');
		expect(panel.message).toEqual({ text: 'Mistral API key saved securely.', ok: true });
	});

	it('removing the Mistral key while an Ollama key is stored turns the Ollama badge from Stored to Active', async () => {
		keyStore({ mistral: true, ollama: true });
		const panel = new KeyPanel();
		await panel.load();
		expect(storedKeyBadge('ollama', panel.provider)).toEqual({ text: 'Stored', active: false });
		await panel.remove('mistral');
		expect(panel.present.mistral).toBe(false);
		expect(storedKeyBadge('ollama', panel.provider)).toEqual({ text: 'Active', active: true });
		expect(panel.message?.text).toBe('Mistral API key removed.');
	});

	it('reads the provider again only for Mistral and Ollama', async () => {
		const shell = keyStore();
		const panel = new KeyPanel();
		panel.input.elevenlabs = 'el-key';
		await panel.save('elevenlabs');
		await panel.remove('elevenlabs');
		expect(shell.count('get_ai_provider')).toBe(0);
		panel.input.ollama = 'ol-key';
		await panel.save('ollama');
		await panel.remove('ollama');
		expect(shell.count('get_ai_provider')).toBe(2);
	});

	it.each([
		['mistral', 'store', 'Failed to save Mistral key.'],
		['ollama', 'store', 'Failed to save Ollama key.'],
		['elevenlabs', 'store', 'Failed to save ElevenLabs key.'],
		['mistral', 'delete', 'Failed to remove Mistral key.'],
		['ollama', 'delete', 'Failed to remove Ollama key.'],
		['elevenlabs', 'delete', 'Failed to remove ElevenLabs key.']
	] as const)('a failed %s %s shows %j and keeps it', async (id, action, text) => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		keyStore({ [id]: action === 'delete' }, [`${action}_${id}_api_key`]);
		const panel = new KeyPanel();
		panel.present[id] = action === 'delete';
		panel.input[id] = 'key';
		await (action === 'store' ? panel.save(id) : panel.remove(id));
		expect(panel.message).toEqual({ text, ok: false });
		expect(panel.present[id]).toBe(action === 'delete');
		vi.advanceTimersByTime(MESSAGE_CLEAR_MS * 2);
		expect(panel.message).toEqual({ text, ok: false });
	});

	it('clears a success message 3,000 ms later, and a newer message restarts the wait', async () => {
		vi.useFakeTimers();
		keyStore();
		const panel = new KeyPanel();
		panel.input.elevenlabs = 'one';
		await panel.save('elevenlabs');
		vi.advanceTimersByTime(MESSAGE_CLEAR_MS - 1000);
		await panel.remove('elevenlabs');
		vi.advanceTimersByTime(MESSAGE_CLEAR_MS - 1);
		expect(panel.message?.text).toBe('ElevenLabs API key removed.');
		vi.advanceTimersByTime(1);
		expect(panel.message).toBeNull();
	});

	it('shows no provider badge before the provider is known', () => {
		expect(providerBadge('unknown')).toBeNull();
		expect(providerBadge('ollama-local')).toBe('Ollama Local');
		expect(providerBadgeFilled('mistral')).toBe(true);
		expect(providerBadgeFilled('ollama-cloud')).toBe(false);
	});
});
