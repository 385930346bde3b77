/**
 * Loopback-bridge transport: when the UI is opened in an ordinary browser by `halvorix --serve`
 * (at http://127.0.0.1:PORT/#token=TOKEN), commands go over HTTP and events over Server-Sent Events,
 * behind the same `window.__HALVORIX_IPC__` the desktop shell provides. Dialogs are prompts in the page;
 * a chosen save path is granted by the back end, which then writes that file and no other. The back end
 * resolves it (a bare name lands in the user's download folder) and answers the full path; a file that
 * is there is replaced only once the user agrees in the page.
 */
import { askToReplace } from './saveQuestions.svelte';
import { SHELL_COMMAND, type ChannelMessage, type ShellChannel } from './channel';
import { LINK_PATTERN, type OpenDialogOptions, type SaveDialogOptions } from './shell';

export const BRIDGE_TOKEN_KEY = 'halvorix_bridge_token';
export const BRIDGE_UNAVAILABLE = 'Not available in the browser bridge';

type Callback = (value: unknown) => void;

interface EventSourceLike {
	addEventListener(type: string, listener: (event: MessageEvent) => void): void;
	close(): void;
}

export interface BridgeEnv {
	fetch: typeof fetch;
	createEventSource: (url: string) => EventSourceLike;
	openWindow: (url: string) => void;
	/** The browser's own text prompt, with an optional answer filled in: null when cancelled. */
	prompt: (message: string, answer?: string) => string | null;
	/** Asks in the page whether the file at `path` may be replaced. */
	confirmReplace: (path: string) => Promise<boolean>;
	/** Where the page registered its `_<id>` callbacks. */
	callbacks: Record<string, unknown>;
}

function browserEnv(): BridgeEnv {
	return {
		fetch: (input, init) => window.fetch(input, init),
		createEventSource: (url) => new EventSource(url),
		openWindow: (url) => {
			window.open(url, '_blank', 'noopener');
		},
		prompt: (message, answer) => window.prompt(message, answer),
		confirmReplace: askToReplace,
		callbacks: window as unknown as Record<string, unknown>
	};
}

/**
 * An ordinary browser has no native file dialog, so the bridge asks for the path as text:
 * one per line when several may be chosen. Cancel or an empty answer chooses nothing.
 */
export function promptForPaths(options: OpenDialogOptions, prompt: BridgeEnv['prompt']): string | string[] | null {
	const title = options.title || (options.directory ? 'Select a folder' : 'Select a file');
	const hint = options.multiple ? 'Enter one or more paths, one per line:' : 'Enter a path:';
	const paths = (prompt(`${title}\n${hint}`) ?? '')
		.split(/\r?\n/)
		.map((line) => line.trim())
		.filter((line) => line !== '');
	if (paths.length === 0) return null;
	return options.multiple ? paths : paths[0];
}

/** The save dialog as a prompt too, with the proposed name filled in; the first line is the path. */
export function promptForSavePath(options: SaveDialogOptions, prompt: BridgeEnv['prompt']): string | null {
	const path = (prompt(`${options.title || 'Save file'}\nEnter a path:`, options.defaultPath) ?? '').split(/\r?\n/)[0].trim();
	return path === '' ? null : path;
}

/** The back end's answer to a save path: the full path, whether a file is there, and whether it may be written. */
interface SaveGrant {
	path: string;
	exists: boolean;
	granted: boolean;
}

interface Subscription {
	event: string;
	handler: number;
}

export function createBridgeChannel(token: string, env: BridgeEnv = browserEnv()): ShellChannel {
	const subscriptions = new Map<number, Subscription>();
	const wiredEvents = new Set<string>();
	let source: EventSourceLike | null = null;
	let nextEventId = 1;

	// The page may have dropped a callback already (its sibling ran); then the answer has no one to go to.
	function answer(id: number, value: unknown): void {
		const fn = env.callbacks[`_${id}`];
		if (typeof fn === 'function') (fn as Callback)(value);
	}

	function dispatch(name: string, raw: string): void {
		let data: { event?: string; payload?: unknown };
		try {
			data = JSON.parse(raw);
		} catch {
			return;
		}
		const event = data.event ?? name;
		for (const [id, sub] of subscriptions) {
			if (sub.event === event) answer(sub.handler, { event, id, payload: data.payload });
		}
	}

	function eventSource(): EventSourceLike {
		if (!source) {
			source = env.createEventSource(`/events?token=${encodeURIComponent(token)}`);
			// Messages sent without an `event:` line arrive as "message"; the name is then in the data.
			source.addEventListener('message', (e) => dispatch('message', String(e.data)));
		}
		return source;
	}

	function subscribe(event: string, handler: number): number {
		const es = eventSource();
		if (!wiredEvents.has(event)) {
			wiredEvents.add(event);
			es.addEventListener(event, (e) => dispatch(event, String(e.data)));
		}
		const id = nextEventId++;
		subscriptions.set(id, { event, handler });
		return id;
	}

	function shell(message: ChannelMessage): void {
		const { callback, error } = message;
		const request = (message.request ?? {}) as Record<string, unknown>;
		switch (message.facility) {
			case 'listen':
				answer(callback, subscribe(String(request.event), Number(request.handler)));
				return;
			case 'unlisten':
				subscriptions.delete(Number(request.eventId));
				answer(callback, null);
				return;
			case 'open_dialog':
				answer(callback, promptForPaths((request.options ?? {}) as OpenDialogOptions, env.prompt));
				return;
			case 'save_dialog': {
				// The back end writes only a path the user chose, so it hears of each choice.
				const path = promptForSavePath((request.options ?? {}) as SaveDialogOptions, env.prompt);
				if (path === null) answer(callback, null);
				else void chooseSavePath(path, callback, error);
				return;
			}
			case 'write_text_file':
				void post('/shell/write_text_file', request, callback, error);
				return;
			case 'open_link': {
				const url = String(request.path ?? '');
				if (!LINK_PATTERN.test(url)) {
					answer(error, `Link not allowed: ${url}`);
					return;
				}
				env.openWindow(url);
				answer(callback, null);
				return;
			}
			default:
				answer(error, BRIDGE_UNAVAILABLE);
		}
	}

	/** POSTs `args` to the back end: a 200's value succeeds; a 422's value, or what went wrong, fails. */
	async function request(path: string, args: unknown): Promise<{ ok: boolean; value: unknown }> {
		const failed = (failure: unknown) => ({ ok: false, value: `Bridge error: ${failure instanceof Error ? failure.message : String(failure)}` });
		let response: Response;
		try {
			response = await env.fetch(path, {
				method: 'POST',
				headers: { 'Content-Type': 'application/json', 'X-Halvorix-Token': token },
				body: JSON.stringify(args)
			});
		} catch (failure) {
			return failed(failure);
		}
		if (response.status !== 200 && response.status !== 422) {
			return { ok: false, value: `Bridge error: ${`${response.status} ${response.statusText}`.trim()}` };
		}
		try {
			return { ok: response.status === 200, value: await response.json() };
		} catch (failure) {
			return failed(failure);
		}
	}

	/** As `request`, answering `callback` or `error`. */
	async function post(path: string, args: unknown, callback: number, error: number): Promise<void> {
		const { ok, value } = await request(path, args);
		answer(ok ? callback : error, value);
	}

	/** Grants the typed path; a file already there is replaced only when the user agrees. Answers the full path, or null. */
	async function chooseSavePath(typed: string, callback: number, error: number): Promise<void> {
		let reply = await request('/shell/save_dialog', { path: typed });
		if (reply.ok && !(reply.value as SaveGrant).granted) {
			const { path } = reply.value as SaveGrant;
			if (!(await env.confirmReplace(path))) {
				answer(callback, null);
				return;
			}
			reply = await request('/shell/save_dialog', { path, replace: true });
		}
		if (reply.ok) answer(callback, (reply.value as SaveGrant).path);
		else answer(error, reply.value);
	}

	function command(message: ChannelMessage): void {
		const { cmd, callback, error, ...args } = message;
		void post(`/ipc/${encodeURIComponent(cmd)}`, args, callback, error);
	}

	return {
		postMessage(message: ChannelMessage): void {
			// Answer after the caller has returned, as the desktop shell does.
			if (message.cmd === SHELL_COMMAND) queueMicrotask(() => shell(message));
			else command(message);
		}
	};
}

/** Moves a `#token=` from the address into session storage (so reloads keep it) and returns the token. */
export function takeBridgeToken(): string | null {
	const hash = window.location.hash.replace(/^#/, '');
	const fromHash = hash ? new URLSearchParams(hash).get('token') : null;
	if (fromHash) {
		sessionStorage.setItem(BRIDGE_TOKEN_KEY, fromHash);
		const { pathname, search } = window.location;
		history.replaceState(history.state, '', pathname + search);
	}
	return sessionStorage.getItem(BRIDGE_TOKEN_KEY);
}

/** Installs the bridge when no shell provides the channel and the bridge opened this page; true if installed. */
export function installBridge(): boolean {
	if (typeof window === 'undefined' || window.__HALVORIX_IPC__ !== undefined) return false;
	const token = takeBridgeToken();
	if (!token) return false;
	window.__HALVORIX_IPC__ = createBridgeChannel(token);
	return true;
}
