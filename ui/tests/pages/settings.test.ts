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

	it('shows no cards when the settings cannot be read', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		render(() => ({ err: 'Database error: locked' }));
		await vi.waitFor(() => expect(byTestId('settings-loading')).toBeNull());
		expect(byTestId('general-card')).toBeNull();
		expect(byTestId('settings-page')!.textContent).toContain('Configure your security preferences');
	});
});
