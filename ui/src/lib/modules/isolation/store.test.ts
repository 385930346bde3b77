import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { Container, IsolationDashboard, IsolationEvent, IsolationProfile, Sandbox } from './api';
import { IsolationStore, LOG_EVENT_LIMIT } from './store.svelte';
import { NO_EVENTS } from './view';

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

/** A store whose questions are answered from `answers` in turn; what it tells is kept in `told`. */
async function loadedStore(answers: (string | null)[] = []) {
	const told: string[] = [];
	const asked: string[] = [];
	const store = new IsolationStore({
		askText: async ({ field }) => (asked.push(field), answers.shift() ?? null),
		tell: async ({ title, message }) => void told.push(message ? `${title}: ${message}` : title)
	});
	await store.load();
	return { store, told, asked };
}

afterEach(() => {
	vi.restoreAllMocks();
	removeFakeShell();
});

describe('the isolation page state', () => {
	it.each([
		['startSandbox', 'start_sandbox', 'Failed to start sandbox'],
		['stopContainer', 'stop_container', 'Failed to stop container']
	] as const)('%s tells its failure in plain words, keeps every card and reloads nothing', async (action, cmd, text) => {
		const shell = backEnd(LOADED);
		const { store, told } = await loadedStore();
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		await store[action]('s1');
		expect(told).toEqual([text]);
		expect(error).toHaveBeenCalledWith(`${text}:`, `command ${cmd} not found`);
		expect(store.sandboxes).toEqual([sandbox]);
		expect(shell.count('get_sandboxes')).toBe(1);
	});

	it.each([
		[[], 1, false],
		[[''], 1, false],
		[['  '], 1, false],
		[['Web'], 2, false],
		[['Web', ''], 2, false],
		[['Web', 'nginx'], 2, true]
	])('creates a container only with both answers %j', async (answers, questions, sent) => {
		const shell = backEnd({ ...LOADED, create_container: { ok: 'c1' } });
		const { store, asked } = await loadedStore([...answers]);
		await store.createContainer('file-analysis');
		expect(asked).toEqual(['Container name', 'Container image'].slice(0, questions));
		expect(shell.count('create_container')).toBe(sent ? 1 : 0);
		if (sent)
			expect(payload(shell.messages.find((m) => m.cmd === 'create_container')!)).toMatchObject({
				name: 'Web',
				image: 'nginx',
				profileId: 'file-analysis'
			});
	});

	it.each([
		['a name of 4,097 letters', 'x'.repeat(4097), 'Sandbox name: at most 4,096 characters'],
		['a name of 2,049 letters of two bytes', 'é'.repeat(2049), 'Sandbox name: at most 4,096 characters']
	])('refuses %s before sending, in the words of the field', async (_what, name, error) => {
		const shell = backEnd({ ...LOADED, create_sandbox: { ok: 's2' } });
		const { store, told } = await loadedStore([name]);
		await store.createSandbox('file-analysis');
		expect(told).toEqual([`New sandbox: not created: ${error}`]);
		expect(shell.count('create_sandbox')).toBe(0);
	});

	it('sends a name of exactly 4,096 bytes', async () => {
		const shell = backEnd({ ...LOADED, create_sandbox: { ok: 's2' } });
		const { store, told } = await loadedStore(['x'.repeat(4096)]);
		await store.createSandbox('file-analysis');
		expect(told).toEqual([]);
		expect(shell.count('create_sandbox')).toBe(1);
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
