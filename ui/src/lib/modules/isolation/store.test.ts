import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { Container, IsolationDashboard, IsolationEvent, IsolationProfile, Sandbox } from './api';
import { IsolationStore, LOG_EVENT_LIMIT } from './store.svelte';
import { CONFIGURATION_NOT_SAVED, NO_EVENTS } from './view';

const dashboard: IsolationDashboard = {
	total_sandboxes: 1,
	running_sandboxes: 0,
	total_containers: 0,
	running_containers: 0,
	isolated_processes: 0,
	total_profiles: 1,
	recent_events: 1,
	security_violations: 0
};
const limits = { cpu_cores: 0.5, memory_mb: 512, disk_mb: 256, network_mbps: null };
const sandbox = { id: 's1', name: 'Lab', status: 'Created', resource_limits: limits, processes: [] } as unknown as Sandbox;
const profile = { id: 'file-analysis', name: 'File Analysis' } as IsolationProfile;

/** Commands without an answer here fail as an unregistered command does. */
function backEnd(answers: Record<string, Reply | ((message: ChannelMessage) => Reply)>) {
	return installFakeShell((message) => {
		const answer = answers[message.cmd];
		if (answer === undefined) return { err: `command ${message.cmd} not found` };
		return typeof answer === 'function' ? answer(message) : answer;
	});
}

const LOADED = {
	get_isolation_dashboard: { ok: dashboard },
	get_sandboxes: { ok: [sandbox] },
	get_containers: { ok: [] as Container[] },
	get_isolation_profiles: { ok: [profile] }
};

async function loadedStore(answers: string[] = []) {
	const alerts: string[] = [];
	const store = new IsolationStore({
		alert: (text) => alerts.push(text),
		confirm: async () => true,
		prompt: async () => answers.shift() ?? null
	});
	await store.load();
	return { store, alerts };
}

afterEach(() => {
	vi.restoreAllMocks();
	removeFakeShell();
});

describe('the isolation page state', () => {
	it.each([
		['deleteSandbox', 'delete_sandbox', 'Failed to delete sandbox'],
		['deleteContainer', 'delete_container', 'Failed to delete container']
	] as const)('%s fails as the back end answers, keeps every card and reloads nothing', async (action, cmd, text) => {
		const shell = backEnd(LOADED);
		const { store, alerts } = await loadedStore();
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		await store[action]('s1');
		expect(alerts).toEqual([text]);
		expect(error).toHaveBeenCalledWith(`${text}:`, `command ${cmd} not found`);
		expect(store.sandboxes).toEqual([sandbox]);
		expect(shell.count('get_sandboxes')).toBe(1);
	});

	it('keeps the profile form open with what was typed when creating fails', async () => {
		backEnd(LOADED);
		const { store, alerts } = await loadedStore();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		store.showProfileForm = true;
		store.profileForm = { name: 'High', description: 'd', isolationLevel: 'Maximum' };
		await store.createProfile();
		expect(alerts).toEqual(['Failed to create profile']);
		expect(store.showProfileForm).toBe(true);
		expect(store.profileForm).toEqual({ name: 'High', description: 'd', isolationLevel: 'Maximum' });

		store.toggleEdit(profile);
		store.editForm.name = 'Renamed';
		await store.saveProfile(profile.id);
		expect(alerts.at(-1)).toBe('Failed to update profile');
		expect(store.editingProfile).toBe(profile.id);
		expect(store.editForm.name).toBe('Renamed');
	});

	it.each([
		[[], false],
		[[''], false],
		[['Web'], false],
		[['Web', ''], false],
		[['Web', 'nginx'], true]
	])('creates a container only with both answers %j', async (answers, sent) => {
		const shell = backEnd({ ...LOADED, create_container: { ok: 'c1' } });
		const { store } = await loadedStore([...answers]);
		await store.createContainer('file-analysis');
		expect(shell.count('create_container')).toBe(sent ? 1 : 0);
		if (sent)
			expect(payload(shell.messages.find((m) => m.cmd === 'create_container')!)).toMatchObject({
				name: 'Web',
				image: 'nginx',
				profileId: 'file-analysis'
			});
	});

	it.each(['sandbox', 'container'] as const)('closes a %s configuration, says it is not saved and sends nothing', async (kind) => {
		const shell = backEnd(LOADED);
		const { store, alerts } = await loadedStore();
		const before = shell.messages.length;
		store.toggleConfigure(kind, 'x1');
		expect(store.configuring).toEqual({ kind, id: 'x1' });
		store.saveConfiguration();
		expect(store.configuring).toBeNull();
		expect(alerts).toEqual([CONFIGURATION_NOT_SAVED]);
		expect(shell.messages.length).toBe(before);
	});

	it("lists a card's recorded events, or says there are none", async () => {
		const recorded: IsolationEvent = {
			id: 'e1',
			timestamp: '2026-05-04T10:00:00Z',
			event_type: 'SandboxCreated',
			sandbox_id: 's1',
			container_id: null,
			process_id: null,
			description: "Sandbox 'Lab' created with profile 'File Analysis'",
			severity: 'Low',
			details: {}
		};
		const shell = backEnd({ ...LOADED, get_isolation_events: { ok: [recorded] } });
		const { store } = await loadedStore();
		await store.toggleLogs('sandbox', 's1');
		expect(store.logs).toHaveLength(1);
		expect(store.logs?.[0]).toMatch(/^\[.+\] Sandbox 'Lab' created with profile 'File Analysis'$/);
		expect(payload(shell.messages.at(-1)!)).toEqual({ cmd: 'get_isolation_events', limit: LOG_EVENT_LIMIT });
		await store.toggleLogs('container', 'c9');
		expect(store.logs).toEqual([NO_EVENTS]);
		await store.toggleLogs('container', 'c9');
		expect(store.viewingLogs).toBeNull();
	});
});
