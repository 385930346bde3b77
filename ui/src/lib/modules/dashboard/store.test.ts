import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { clearCache } from '$lib/stores/cache';
import { installFakeShell, removeFakeShell } from '$lib/testing/fake-shell';
import { DashboardStore } from './store.svelte';

const INFO = { os_name: 'windows', os_version: 'Windows 11 (22631)', hostname: 'desk', cpu_cores: 8 };

/** A back end that holds its answers until `answer` names the command. */
function heldBackEnd(replies: Record<string, { ok: unknown } | { err: unknown }>) {
	const held = new Map<string, ChannelMessage>();
	const shell = installFakeShell((message) => {
		held.set(message.cmd, message);
		return undefined;
	});
	const answer = async (cmd: string) => {
		const message = held.get(cmd)!;
		const reply = replies[cmd] ?? { ok: true };
		const id = 'ok' in reply ? message.callback : message.error;
		(window as unknown as Record<string, (value: unknown) => void>)[`_${id}`]('ok' in reply ? reply.ok : reply.err);
		// Lets the awaiting code run up to its next request.
		await new Promise((resolve) => setTimeout(resolve, 0));
	};
	return { shell, answer };
}

beforeEach(() => clearCache());
afterEach(() => removeFakeShell());

describe('the dashboard store', () => {
	it('shows the score once the host facts are in, and asks for the keys only then', async () => {
		const { shell, answer } = heldBackEnd({ get_system_info: { ok: INFO }, has_mistral_api_key: { ok: false } });
		const dashboard = new DashboardStore();
		const loading = dashboard.load();
		expect(dashboard.loading).toBe(true);
		expect(shell.commands()).toEqual(['get_system_info']);

		await answer('get_system_info');
		expect(dashboard.loading).toBe(false);
		expect(dashboard.systemInfo).toEqual(INFO);
		expect(dashboard.keys).toEqual({ voice: false, ai: false });

		for (const cmd of ['has_elevenlabs_api_key', 'has_mistral_api_key', 'has_ollama_api_key']) await answer(cmd);
		await loading;
		expect(dashboard.keys).toEqual({ voice: true, ai: true });
	});

	it('ends loading without host facts when the report fails', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		installFakeShell(() => ({ err: 'command get_system_info not found' }));
		const dashboard = new DashboardStore();
		await dashboard.load();
		expect(dashboard.loading).toBe(false);
		expect(dashboard.systemInfo).toBeNull();
		expect(dashboard.keys).toEqual({ voice: false, ai: false });
	});

	it('loads while the shared stores refresh, side by side', async () => {
		const { shell, answer } = heldBackEnd({
			get_security_score: { ok: null },
			get_recent_activity: { ok: [] },
			get_threat_alerts: { ok: [] },
			get_module_status: { ok: [] }
		});
		const dashboard = new DashboardStore();
		dashboard.loading = false;
		const refreshing = dashboard.refresh();
		expect(dashboard.loading).toBe(true);
		expect(shell.commands()).toEqual(['get_security_score', 'get_recent_activity', 'get_threat_alerts', 'get_module_status']);

		for (const cmd of ['get_security_score', 'get_recent_activity', 'get_threat_alerts']) await answer(cmd);
		expect(dashboard.loading).toBe(true);
		await answer('get_module_status');
		await refreshing;
		expect(dashboard.loading).toBe(false);
	});

	it('stops the briefing when the page goes away', () => {
		const dashboard = new DashboardStore();
		const stop = vi.spyOn(dashboard.briefing, 'stop');
		dashboard.dispose();
		expect(stop).toHaveBeenCalledOnce();
	});
});
