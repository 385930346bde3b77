import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, removeFakeShell } from '$lib/testing/fake-shell';

vi.mock('$app/environment', () => ({ version: '1.0.0' }));
vi.mock('$app/paths', () => ({ base: '', asset: (path: string) => path }));

const { default: Settings } = await import('../../src/routes/settings/+page.svelte');

const SETTINGS = {
	theme: 'dark',
	auto_start: false,
	real_time_protection: true,
	auto_update: true,
	notifications_enabled: true,
	scan_on_startup: false,
	modules_enabled: { scanner: true, firewall: false }
};

let component: ReturnType<typeof mount> | null = null;
let root: HTMLElement;

const byTestId = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);

function render(backEnd: (message: ChannelMessage) => { ok: unknown } | { err: unknown }) {
	installFakeShell(backEnd);
	root = document.createElement('div');
	document.body.appendChild(root);
	component = mount(Settings, { target: root });
	flushSync();
}

beforeEach(() => {
	document.body.innerHTML = '<meta name="theme-color" content="#0a0a0f">';
	localStorage.clear();
});
afterEach(() => {
	if (component) unmount(component);
	component = null;
	removeFakeShell();
});

describe('settings page', () => {
	it('shows the cards once the settings and the keys have answered', async () => {
		render((m) => {
			if (m.cmd === 'get_settings') return { ok: SETTINGS };
			if (m.cmd === 'get_ai_provider') return { ok: 'ollama-cloud' };
			return { ok: m.cmd === 'has_ollama_api_key' };
		});
		expect(byTestId('settings-loading')).not.toBeNull();
		await vi.waitFor(() => expect(byTestId('provider-badge')?.textContent?.trim()).toBe('Ollama Cloud'));
		expect(byTestId('settings-loading')).toBeNull();
		expect(document.title).toBe('Settings - Halvorix Suite');
		expect(byTestId('module-switch-scanner')!.getAttribute('aria-checked')).toBe('true');
		expect(byTestId('module-switch-firewall')!.getAttribute('aria-checked')).toBe('false');
		expect(byTestId('key-badge-ollama')!.textContent).toContain('Active');
		expect(byTestId('key-input-mistral')).not.toBeNull();
		expect(byTestId('current-version')!.textContent).toBe('v1.0.0');
	});

	it('lays out the keys card with its captions, separator, badges and closing note', async () => {
		render((m) => {
			if (m.cmd === 'get_settings') return { ok: SETTINGS };
			if (m.cmd === 'get_ai_provider') return { ok: 'mistral' };
			return { ok: m.cmd === 'has_mistral_api_key' || m.cmd === 'has_ollama_api_key' };
		});
		await vi.waitFor(() => expect(byTestId('provider-badge')?.textContent?.trim()).toBe('Mistral API'));
		expect(byTestId('provider-badge')!.dataset.variant).toBe('filled');
		expect(byTestId('key-caption-mistral')!.textContent).toBe('Direct access via api.mistral.ai — Get your key');
		expect(byTestId('key-caption-ollama')!.textContent).toBe('Mistral models via Ollama Cloud — Get your key');
		const mistral = byTestId('key-badge-mistral')!;
		expect(mistral.textContent).toBe(' Active');
		expect(mistral.querySelector('svg')).not.toBeNull();
		const ollama = byTestId('key-badge-ollama')!;
		expect(ollama.textContent!.trim()).toBe('Stored');
		expect(ollama.dataset.variant).toBe('outline');
		expect(ollama.querySelector('svg')).toBeNull();
		const separator = byTestId('key-separator')!;
		expect(separator.previousElementSibling!.getAttribute('data-testid')).toBe('key-row-ollama');
		expect(separator.nextElementSibling!.getAttribute('data-testid')).toBe('key-row-elevenlabs');
		expect(byTestId('key-note')!.textContent!.replace(/\s+/g, ' ').trim()).toBe(
			'Priority: Mistral API key is used first if set. Otherwise falls back to Ollama Cloud, then Ollama Local. ' +
				'ElevenLabs is optional — enables voice narration. All keys are stored in your OS keychain — never in files.'
		);
	});

	it('shows no cards when the settings cannot be read', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		render(() => ({ err: 'Database error: locked' }));
		await vi.waitFor(() => expect(byTestId('settings-loading')).toBeNull());
		expect(byTestId('general-card')).toBeNull();
		expect(byTestId('settings-page')!.textContent).toContain('Configure your security preferences');
	});
});
