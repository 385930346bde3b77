import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, removeFakeShell } from '$lib/testing/fake-shell';
import { SettingsStore } from './store';

afterEach(() => removeFakeShell());

const SETTINGS = {
	theme: 'dark',
	auto_start: false,
	real_time_protection: true,
	auto_update: true,
	notifications_enabled: true,
	scan_on_startup: false,
	modules_enabled: { scanner: true }
};

describe('the settings store', () => {
	it('loads the settings first and the key panel after them', async () => {
		let answerSettings!: () => void;
		const shell = installFakeShell((message: ChannelMessage) => {
			if (message.cmd !== 'get_settings') return { ok: message.cmd === 'get_ai_provider' ? 'mistral' : true };
			answerSettings = () => (window as unknown as Record<string, (v: unknown) => void>)[`_${message.callback}`](SETTINGS);
			return undefined;
		});
		const settings = new SettingsStore();
		const loading = settings.load();
		await Promise.resolve();
		expect(shell.commands()).toEqual(['get_settings']);

		answerSettings();
		await loading;
		expect(shell.commands()).toEqual([
			'get_settings',
			'has_mistral_api_key',
			'has_ollama_api_key',
			'has_elevenlabs_api_key',
			'get_ai_provider'
		]);
		expect(settings.form.settings).toEqual(SETTINGS);
		expect(settings.form.loading).toBe(false);
		expect(settings.keys.present).toEqual({ mistral: true, ollama: true, elevenlabs: true });
		expect(settings.keys.provider).toBe('mistral');
	});

	it('loads the key panel even when the settings fail', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const shell = installFakeShell((message) => (message.cmd === 'get_settings' ? { err: 'boom' } : { ok: false }));
		const settings = new SettingsStore();
		await settings.load();
		expect(settings.form.settings).toBeNull();
		expect(shell.commands()).toContain('get_ai_provider');
	});

	it('stops the key panel when the page goes away', () => {
		const settings = new SettingsStore();
		const dispose = vi.spyOn(settings.keys, 'dispose');
		settings.dispose();
		expect(dispose).toHaveBeenCalledOnce();
	});
});
