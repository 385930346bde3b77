import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { ChannelMessage } from '$lib/api/channel';
import type { Plugin, PluginInfo } from './api';
import { PluginsStore } from './store.svelte';

const PLUGIN: Plugin = {
	id: 'p1',
	name: 'One',
	version: '1.0',
	description: 'd',
	author: 'a',
	homepage: null,
	category: 'scanner',
	enabled: true,
	installed_at: '2027-01-15T08:00:00Z',
	updated_at: null,
	permissions: [],
	config: {},
	status: 'active'
};
const OFF: Plugin = { ...PLUGIN, enabled: false, status: 'inactive', updated_at: '2027-01-15T08:00:05Z' };
const OTHER: Plugin = { ...OFF, id: 'p2', name: 'Two' };

function info(plugin: Plugin): PluginInfo {
	return {
		plugin,
		manifest: { ...plugin, min_app_version: '0.1.0', entry_point: `plugins/${plugin.id}/main.wasm`, config_schema: null },
		health: {
			healthy: plugin.enabled,
			message: plugin.enabled ? 'Plugin is running normally' : 'Plugin is not active',
			last_check: '2027-01-15T08:00:05Z',
			uptime_seconds: plugin.enabled ? 3600 : 0
		},
		stats: plugin.enabled
			? { invocations: 1247, errors: 3, avg_response_ms: 45.2, last_invoked: '2027-01-15T08:00:05Z' }
			: { invocations: 0, errors: 0, avg_response_ms: 0, last_invoked: null }
	};
}

afterEach(() => {
	removeFakeShell();
	vi.restoreAllMocks();
});

function answering(replies: Record<string, Reply>) {
	return installFakeShell((message: ChannelMessage) => replies[message.cmd]);
}

describe('the plugins store', () => {
	it('loads the list and counts it', async () => {
		answering({ get_plugins: { ok: [PLUGIN, OTHER] } });
		const store = new PluginsStore();
		expect(store.loading).toBe(true);
		await store.load();
		expect(store.loading).toBe(false);
		expect(store.counts).toEqual({ installed: 2, active: 1, inactive: 1 });
	});

	it('shows the answered record in the dialog and reads the figures again after a toggle', async () => {
		const replies: Record<string, Reply> = { get_plugins: { ok: [PLUGIN] }, get_plugin_info: { ok: info(PLUGIN) } };
		const shell = answering(replies);
		const store = new PluginsStore();
		await store.load();
		await store.openDetails('p1');
		expect(store.dialogOpen).toBe(true);
		replies.toggle_plugin = { ok: OFF };
		replies.get_plugin_info = { ok: info(OFF) };
		await store.toggleDetail();
		expect(payload(shell.messages.find((m) => m.cmd === 'toggle_plugin')!)).toEqual({
			cmd: 'toggle_plugin',
			pluginId: 'p1',
			enabled: false
		});
		expect(store.detail?.plugin).toEqual(OFF);
		expect(store.detail?.health.message).toBe('Plugin is not active');
		expect(store.plugins).toEqual([OFF]);
		expect(shell.count('get_plugin_info')).toBe(2);
	});

	it('keeps list and dialog as they were after a failure, and says so on the page and in the console', async () => {
		const replies: Record<string, Reply> = { get_plugins: { ok: [PLUGIN] }, get_plugin_info: { ok: info(PLUGIN) } };
		const shell = answering(replies);
		const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
		const store = new PluginsStore();
		await store.load();
		await store.openDetails('p1');
		replies.toggle_plugin = { err: 'Plugin not found' };
		await store.toggleDetail();
		expect(store.error).toBe('Failed to toggle plugin: Plugin not found');
		expect(console).toHaveBeenCalledWith('Failed to toggle plugin:', 'Plugin not found');
		expect(store.detail).toEqual(info(PLUGIN));
		expect(store.plugins).toEqual([PLUGIN]);
		expect(shell.count('get_plugin_info')).toBe(1);
	});

	it('uninstalls only after the question is confirmed', async () => {
		const replies: Record<string, Reply> = {
			get_plugins: { ok: [PLUGIN, OTHER] },
			get_plugin_info: { ok: info(PLUGIN) },
			uninstall_plugin: { ok: true }
		};
		const shell = answering(replies);
		const confirm = vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(true);
		const store = new PluginsStore({ confirm });
		await store.load();
		await store.openDetails('p1');
		await store.uninstallDetail();
		expect(confirm).toHaveBeenCalledWith(
			expect.objectContaining({ title: 'Uninstall plugin', message: 'Uninstall "\u2068One\u2069"? This cannot be undone.', confirmLabel: 'Uninstall' })
		);
		expect(shell.count('uninstall_plugin')).toBe(0);
		await store.uninstallDetail();
		expect(shell.count('uninstall_plugin')).toBe(1);
		expect(store.plugins).toEqual([OTHER]);
		expect(store.dialogOpen).toBe(false);
	});
});
