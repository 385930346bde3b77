import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pendingCallbacks } from '$lib/testing/fake-shell';
import { BRIDGE_TOKEN_KEY, BRIDGE_UNAVAILABLE, createBridgeChannel, installBridge, type BridgeEnv } from './bridge';
import { callCommand, sendCommand } from './channel';
import { listen, openDialog, openLink, saveDialog, writeTextFile, type ShellEvent } from './shell';
import type { TextOptions } from '$lib/components/dialogs.svelte';

class FakeEventSource {
	listeners = new Map<string, ((event: MessageEvent) => void)[]>();
	closed = false;
	constructor(readonly url: string) {}
	addEventListener(type: string, listener: (event: MessageEvent) => void) {
		this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
	}
	close() {
		this.closed = true;
	}
	/** What the browser does for a message with an `event:` line (or "message" without one). */
	emit(type: string, data: string) {
		for (const listener of this.listeners.get(type) ?? []) listener(new MessageEvent(type, { data }));
	}
}

const TOKEN = 'tok/+= 1';

function setup(fetchImpl: BridgeEnv['fetch'] = vi.fn(), promptAnswer: string | null = null) {
	const sources: FakeEventSource[] = [];
	const opened: string[] = [];
	const prompts: TextOptions[] = [];
	const replaceQuestions: string[] = [];
	const replies = { replace: true };
	const env: BridgeEnv = {
		fetch: fetchImpl,
		createEventSource: (url) => {
			const source = new FakeEventSource(url);
			sources.push(source);
			return source;
		},
		openWindow: (url) => opened.push(url),
		askText: async (options) => {
			prompts.push(options);
			return promptAnswer;
		},
		confirmReplace: async (path) => {
			replaceQuestions.push(path);
			return replies.replace;
		},
		callbacks: window as unknown as Record<string, unknown>
	};
	window.__HALVORIX_IPC__ = createBridgeChannel(TOKEN, env);
	return { env, sources, opened, prompts, replaceQuestions, replies };
}

function respond(status: number, body: unknown, statusText = '') {
	return vi.fn(async (_url: RequestInfo | URL, _init?: RequestInit) => new Response(JSON.stringify(body), { status, statusText }));
}

afterEach(() => {
	delete window.__HALVORIX_IPC__;
	for (const key of pendingCallbacks()) delete (window as unknown as Record<string, unknown>)[key];
	sessionStorage.clear();
});

describe('bridge commands', () => {
	it('POSTs the arguments to /ipc/<command> with the token and answers the success callback', async () => {
		const fetch = respond(200, { theme: 'light' });
		setup(fetch);
		await expect(callCommand('toggle_module', { moduleName: 'vpn', enabled: true })).resolves.toEqual({ theme: 'light' });
		expect(fetch).toHaveBeenCalledTimes(1);
		const [url, init] = fetch.mock.calls[0] as [string, RequestInit];
		expect(url).toBe('/ipc/toggle_module');
		expect(init.method).toBe('POST');
		expect(init.headers).toEqual({ 'Content-Type': 'application/json', 'X-Halvorix-Token': TOKEN });
		expect(JSON.parse(init.body as string)).toStrictEqual({ moduleName: 'vpn', enabled: true });
		expect(pendingCallbacks()).toEqual([]);
	});

	it('escapes the command name in the path', async () => {
		const fetch = respond(200, null);
		setup(fetch);
		await sendCommand('odd name/x');
		expect(fetch.mock.calls[0][0]).toBe('/ipc/odd%20name%2Fx');
	});

	it('passes a 422 body to the error callback as the command error', async () => {
		setup(respond(422, 'Unknown module: x'));
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		await expect(callCommand('toggle_module', { moduleName: 'x', enabled: true })).rejects.toBe('Unknown module: x');
	});

	it.each([
		[403, 'Forbidden', 'Bridge error: 403 Forbidden'],
		[404, 'Not Found', 'Bridge error: 404 Not Found'],
		[500, 'Internal Server Error', 'Bridge error: 500 Internal Server Error'],
		[502, '', 'Bridge error: 502']
	])('turns HTTP %i into a bridge error', async (status, statusText, expected) => {
		setup(respond(status, { ignored: true }, statusText));
		await expect(sendCommand('get_settings')).rejects.toBe(expected);
	});

	it('turns a network failure into a bridge error', async () => {
		setup(vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
		await expect(sendCommand('get_settings')).rejects.toBe('Bridge error: Failed to fetch');
	});
});

describe('bridge shell facilities', () => {
	it('refuses a facility the bridge does not offer without asking the back end', async () => {
		const { env } = setup();
		await expect(sendCommand('__halvorix_shell__', { facility: 'teleport', request: {} })).rejects.toBe(BRIDGE_UNAVAILABLE);
		expect(env.fetch).not.toHaveBeenCalled();
	});

	// The back end resolves a path as it does for a bare name: into the download folder.
	const resolved = (path: string) => (path.startsWith('/') ? path : `/home/u/Downloads/${path}`);

	it.each([
		{ name: 'the typed path', options: { title: 'Export key', defaultPath: 'key.json' }, typed: ' /srv/key.json ', sent: '/srv/key.json', answer: '/srv/key.json' },
		{ name: 'the first line', options: {}, typed: '/srv/a.json\n/srv/b.json', sent: '/srv/a.json', answer: '/srv/a.json' },
		{ name: 'the full path of a bare name', options: { defaultPath: 'key.json' }, typed: 'key.json', sent: 'key.json', answer: '/home/u/Downloads/key.json' },
		{ name: 'nothing for an empty answer', options: {}, typed: '  ', sent: null, answer: null },
		{ name: 'nothing when cancelled', options: {}, typed: null, sent: null, answer: null }
	])('save_dialog asks in the page, grants the chosen path and answers $name', async ({ options, typed, sent, answer }) => {
		const fetch = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => {
			const path = resolved(JSON.parse(String(init?.body)).path);
			if (url === '/shell/proposed_save_path') return new Response(JSON.stringify({ path }));
			return new Response(JSON.stringify({ path, exists: false, granted: true }));
		});
		const { prompts, replaceQuestions } = setup(fetch, typed);
		await expect(saveDialog(options)).resolves.toStrictEqual(answer);
		expect(prompts).toHaveLength(1);
		expect(replaceQuestions).toEqual([]);
		// Only a path the user chose is granted, so the back end hears of nothing else.
		const grants = fetch.mock.calls.filter(([url]) => url === '/shell/save_dialog');
		expect(grants.map(([url, init]) => [url, init?.headers, JSON.parse(String(init?.body))])).toEqual(
			sent === null ? [] : [['/shell/save_dialog', { 'Content-Type': 'application/json', 'X-Halvorix-Token': TOKEN }, { path: sent }]]
		);
		expect(pendingCallbacks()).toEqual([]);
	});

	it.each([
		{ agreed: true, answer: '/home/u/Downloads/report.json', grants: [{ path: 'report.json' }, { path: '/home/u/Downloads/report.json', replace: true }] },
		{ agreed: false, answer: null, grants: [{ path: 'report.json' }] }
	])('save_dialog over a file that is there asks in the page first (agreed: $agreed)', async ({ agreed, answer, grants }) => {
		const fetch = vi.fn(async (_url: RequestInfo | URL, init?: RequestInit) => {
			const asked = JSON.parse(String(init?.body));
			return new Response(JSON.stringify({ path: resolved(asked.path), exists: true, granted: asked.replace === true }));
		});
		const { replaceQuestions, replies } = setup(fetch, 'report.json');
		replies.replace = agreed;
		await expect(saveDialog({})).resolves.toStrictEqual(answer);
		expect(replaceQuestions).toEqual(['/home/u/Downloads/report.json']);
		expect(fetch.mock.calls.map(([, init]) => JSON.parse(String(init?.body)))).toEqual(grants);
		expect(pendingCallbacks()).toEqual([]);
	});

	it('save_dialog fails when the back end refuses the grant', async () => {
		setup(respond(422, 'save_dialog needs the chosen path'), '/srv/x.json');
		await expect(saveDialog({})).rejects.toBe('save_dialog needs the chosen path');
	});

	it('write_text_file sends the path and the text as given to the back end', async () => {
		const fetch = respond(200, null);
		setup(fetch);
		await expect(writeTextFile('/srv/é.json', '{"a":"é✓"}')).resolves.toBeNull();
		const [url, init] = fetch.mock.calls[0] as [string, RequestInit];
		expect(url).toBe('/shell/write_text_file');
		expect(init.headers).toEqual({ 'Content-Type': 'application/json', 'X-Halvorix-Token': TOKEN });
		expect(JSON.parse(init.body as string)).toStrictEqual({
			path: '/srv/é.json',
			contents: '{"a":"é✓"}',
			options: {}
		});
	});

	it.each([
		[422, 'path not allowed by the file-access scope: /etc/x', 'path not allowed by the file-access scope: /etc/x'],
		[403, 'Forbidden', 'Bridge error: 403 Forbidden']
	])('write_text_file answered %i fails with %j', async (status, body, expected) => {
		setup(respond(status, body, status === 403 ? 'Forbidden' : ''));
		await expect(writeTextFile('/etc/x', 'x')).rejects.toBe(expected);
	});

	it.each([
		{ name: 'the full path the back end resolves it to', reply: respond(200, { path: '/home/u/Downloads/encryption-key.json' }), shown: '/home/u/Downloads/encryption-key.json' },
		{ name: 'the name itself when the back end cannot say', reply: respond(422, 'nope'), shown: 'encryption-key.json' }
	])('save_dialog proposes the default name as $name', async ({ reply, shown }) => {
		const { prompts } = setup(reply, null);
		await saveDialog({ defaultPath: 'encryption-key.json', filters: [{ name: 'JSON', extensions: ['json'] }] });
		await saveDialog({ title: 'Save rules' });
		expect(prompts.map(({ title, value, field }) => ({ title, value, field }))).toEqual([
			{ title: 'Save file', value: shown, field: 'Path' },
			{ title: 'Save rules', value: undefined, field: 'Path' }
		]);
		expect(reply.mock.calls.map(([url, init]) => [url, JSON.parse(String(init?.body))])).toEqual([
			['/shell/proposed_save_path', { path: 'encryption-key.json' }]
		]);
	});

	it.each([
		{ name: 'one folder', options: { title: 'Pick', directory: true }, typed: '/srv/a', answer: '/srv/a' },
		{ name: 'the first line when one is asked', options: { title: 'Pick' }, typed: '/srv/a\n/srv/b', answer: '/srv/a' },
		{ name: 'several folders', options: { title: 'Pick', multiple: true }, typed: '/srv/a\r\n\n  /srv/b c  \n', answer: ['/srv/a', '/srv/b c'] },
		{ name: 'one folder as a list when several may be', options: { multiple: true }, typed: '/srv/a', answer: ['/srv/a'] },
		{ name: 'nothing for an empty answer', options: { multiple: true }, typed: ' \n ', answer: null },
		{ name: 'nothing when cancelled', options: { multiple: true }, typed: null, answer: null }
	])('open_dialog asks in the page and answers $name', async ({ options, typed, answer }) => {
		const { env, prompts } = setup(vi.fn(), typed);
		await expect(openDialog(options)).resolves.toStrictEqual(answer);
		expect(prompts).toHaveLength(1);
		expect(env.fetch).not.toHaveBeenCalled();
	});

	it.each([
		[{ title: 'Select folders to scan', directory: true, multiple: true }, { title: 'Select folders to scan', field: 'Paths, one per line', multiline: true }],
		[{ directory: true }, { title: 'Select a folder', field: 'Path', multiline: false }],
		[{}, { title: 'Select a file', field: 'Path', multiline: false }]
	])('open_dialog question for %j is %j', async (options, question) => {
		const { prompts } = setup(vi.fn(), null);
		await openDialog(options);
		expect(prompts.map(({ title, field, multiline }) => ({ title, field, multiline }))).toEqual([question]);
	});

	it('opens an allowed link in a new tab and refuses others', async () => {
		const { opened } = setup();
		await openLink('https://mistral.ai/news');
		expect(opened).toEqual(['https://mistral.ai/news']);
		await expect(sendCommand('__halvorix_shell__', { facility: 'open_link', request: { path: 'javascript:x' } })).rejects.toMatch(
			/not allowed/
		);
		expect(opened).toHaveLength(1);
	});

	it('delivers server-sent events to the listeners of that event only, over one shared connection', async () => {
		const { sources } = setup();
		const first: ShellEvent[] = [];
		const second: ShellEvent[] = [];
		const progress: ShellEvent[] = [];
		const stopFirst = await listen('agent-stream', (e) => first.push(e));
		await listen('agent-stream', (e) => second.push(e));
		await listen('dossier-progress', (e) => progress.push(e));

		expect(sources).toHaveLength(1);
		expect(sources[0].url).toBe(`/events?token=${encodeURIComponent(TOKEN)}`);

		sources[0].emit('agent-stream', JSON.stringify({ event: 'agent-stream', payload: { chunk: 'Hel' } }));
		expect(first).toEqual([{ event: 'agent-stream', id: 1, payload: { chunk: 'Hel' } }]);
		expect(second).toEqual([{ event: 'agent-stream', id: 2, payload: { chunk: 'Hel' } }]);
		expect(progress).toEqual([]);

		stopFirst();
		await new Promise((resolve) => setTimeout(resolve, 0));
		sources[0].emit('agent-stream', JSON.stringify({ event: 'agent-stream', payload: { chunk: 'lo' } }));
		sources[0].emit('dossier-progress', JSON.stringify({ event: 'dossier-progress', payload: 50 }));
		expect(first).toHaveLength(1);
		expect(second.map((e) => e.payload)).toEqual([{ chunk: 'Hel' }, { chunk: 'lo' }]);
		expect(progress).toEqual([{ event: 'dossier-progress', id: 3, payload: 50 }]);
	});

	it('ignores an event whose data is not JSON', async () => {
		const { sources } = setup();
		const seen: ShellEvent[] = [];
		await listen('agent-stream', (e) => seen.push(e));
		sources[0].emit('agent-stream', 'not json');
		expect(seen).toEqual([]);
	});
});

describe('installBridge', () => {
	beforeEach(() => {
		history.replaceState(null, '', '/');
	});

	it.each([
		{ name: 'the token in the address', hash: '#token=abc123', stored: null, shell: false, installs: true, token: 'abc123' },
		{ name: 'a token kept from before a reload', hash: '', stored: 'kept', shell: false, installs: true, token: 'kept' },
		{ name: 'a new token over a kept one', hash: '#token=new', stored: 'old', shell: false, installs: true, token: 'new' },
		{ name: 'no token at all', hash: '', stored: null, shell: false, installs: false, token: null },
		{ name: 'a hash without a token', hash: '#other=1', stored: null, shell: false, installs: false, token: null },
		{ name: 'the desktop shell already present', hash: '#token=abc', stored: null, shell: true, installs: false, token: null }
	])('with $name', ({ hash, stored, shell, installs, token }) => {
		history.replaceState(null, '', `/scanner${hash}`);
		if (stored) sessionStorage.setItem(BRIDGE_TOKEN_KEY, stored);
		const desktop = { postMessage: vi.fn() };
		if (shell) window.__HALVORIX_IPC__ = desktop;

		expect(installBridge()).toBe(installs);

		if (shell) expect(window.__HALVORIX_IPC__).toBe(desktop);
		else expect(window.__HALVORIX_IPC__ !== undefined).toBe(installs);
		if (token) {
			expect(sessionStorage.getItem(BRIDGE_TOKEN_KEY)).toBe(token);
			expect(location.hash).toBe('');
			expect(location.pathname).toBe('/scanner');
		}
	});

	it('sends the token from the address with every command', async () => {
		history.replaceState(null, '', '/#token=s3cret');
		const fetch = vi.spyOn(window, 'fetch').mockResolvedValue(new Response('true', { status: 200 }));
		installBridge();
		await expect(sendCommand('has_mistral_api_key')).resolves.toBe(true);
		expect((fetch.mock.calls[0][1] as RequestInit).headers).toMatchObject({ 'X-Halvorix-Token': 's3cret' });
	});
});
