import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppSettings } from './api';
import { themeStore } from '$lib/stores/theme';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { ChannelMessage } from '$lib/api/channel';
import { SettingsForm } from './form.svelte';

function defaults(): AppSettings {
	return {
		theme: 'dark',
		auto_start: false,
		real_time_protection: true,
		auto_update: true,
		notifications_enabled: true,
		scan_on_startup: false,
		modules_enabled: { scanner: true, firewall: true, encryption: true, vulnerability: true, network: true, vpn: true, agent: true }
	};
}

function backEnd(updateReply: (m: ChannelMessage) => Reply = (m) => ({ ok: m.settings })) {
	return installFakeShell((m) => (m.cmd === 'get_settings' ? { ok: defaults() } : updateReply(m)));
}

const saved = (shell: ReturnType<typeof backEnd>) =>
	shell.messages.filter((m) => m.cmd === 'update_settings').map((m) => payload(m).settings as AppSettings);

beforeEach(() => {
	localStorage.clear();
	themeStore.init();
});
afterEach(() => removeFakeShell());

describe('settings form', () => {
	it('loads the settings and ends loading', async () => {
		backEnd();
		const form = new SettingsForm();
		expect(form.loading).toBe(true);
		await form.load();
		expect(form.loading).toBe(false);
		expect(form.settings).toEqual(defaults());
	});

	it('stays empty with the console line when get_settings fails', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		installFakeShell(() => ({ err: 'boom' }));
		const form = new SettingsForm();
		await form.load();
		expect(form.settings).toBeNull();
		expect(form.loading).toBe(false);
		expect(error).toHaveBeenCalledWith('Failed to load settings:', 'boom');
	});

	it.each([
		['auto_start', true],
		['notifications_enabled', false],
		['auto_update', false],
		['scan_on_startup', true]
	] as const)('flips %s to %s and saves the whole record', async (field, value) => {
		const shell = backEnd();
		const form = new SettingsForm();
		await form.load();
		await form.toggleBehaviour(field);
		expect(saved(shell)).toEqual([{ ...defaults(), [field]: value }]);
		expect(form.settings?.[field]).toBe(value);
	});

	it('flips one module switch and leaves vpn as it was', async () => {
		const shell = backEnd();
		const form = new SettingsForm();
		await form.load();
		await form.toggleModule('firewall');
		const record = saved(shell)[0];
		expect(record.modules_enabled).toEqual({ ...defaults().modules_enabled, firewall: false });
	});

	it('sends nothing for the theme alone, then sends it with the next switch', async () => {
		const shell = backEnd();
		const form = new SettingsForm();
		await form.load();
		form.toggleTheme();
		await Promise.resolve();
		expect(saved(shell)).toEqual([]);
		expect(form.settings?.theme).toBe('light');
		expect(document.documentElement.classList.contains('light')).toBe(true);
		await form.toggleBehaviour('notifications_enabled');
		expect(saved(shell)).toEqual([{ ...defaults(), theme: 'light', notifications_enabled: false }]);
	});

	it('keeps the new position and writes the console line when saving fails', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		backEnd(() => ({ err: 'Database error: disk full' }));
		const form = new SettingsForm();
		await form.load();
		await form.toggleBehaviour('auto_start');
		expect(form.settings?.auto_start).toBe(true);
		expect(error).toHaveBeenCalledWith('Failed to save settings:', 'Database error: disk full');
	});

	it('sends quick changes one after another, each with every change so far', async () => {
		const pending: (() => void)[] = [];
		const shell = backEnd((m) => {
			pending.push(() => (window as unknown as Record<string, (v: unknown) => void>)[`_${m.callback}`](m.settings));
			return undefined;
		});
		const form = new SettingsForm();
		await form.load();
		const first = form.toggleBehaviour('auto_start');
		const second = form.toggleModule('network');
		await Promise.resolve();
		expect(saved(shell)).toHaveLength(1);
		pending.shift()!();
		await first;
		await vi.waitFor(() => expect(saved(shell)).toHaveLength(2));
		pending.shift()!();
		await second;
		expect(saved(shell)[1]).toMatchObject({ auto_start: true, modules_enabled: { network: false } });
	});

	it('ignores switches before the settings are there', async () => {
		const shell = backEnd();
		const form = new SettingsForm();
		await form.toggleBehaviour('auto_start');
		form.toggleTheme();
		expect(saved(shell)).toEqual([]);
		expect(form.settings).toBeNull();
	});
});
