/**
 * Loopback-bridge transport: when the UI is opened in an ordinary browser by `halvorix --serve`
 * (at http://127.0.0.1:PORT/#token=TOKEN), commands go over HTTP and events over Server-Sent Events,
 * behind the same `window.__HALVORIX_IPC__` the desktop shell provides. File dialogs are the page's own
 * questions; a chosen save path is granted by the back end, which then writes that file and no other. The
 * back end resolves it (a bare name lands in the user's download folder) and answers the full path, which
 * the question shows before anything is typed; a file that is there is replaced only once the user agrees.
 */
import { dialogs, type TextOptions } from '$lib/components/dialogs.svelte';
import { askToReplace } from './saveQuestions';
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
	/** Asks in the page for a line (or lines) of text: null when cancelled. */
	askText: (options: TextOptions) => Promise<string | null>;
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
		askText: (options) => dialogs.askText(options),
		confirmReplace: askToReplace,
		callbacks: window as unknown as Record<string, unknown>
	};
}

/**
 * An ordinary browser has no native file dialog, so the bridge asks for the path as text:
 * one per line when several may be chosen. Cancel or an empty answer chooses nothing.
 */
export async function askForPaths(options: OpenDialogOptions, askText: BridgeEnv['askText']): Promise<string | string[] | null> {
	const answer = await askText({
		title: options.title || (options.directory ? 'Select a folder' : 'Select a file'),
		field: options.multiple ? 'Paths, one per line' : 'Path',
		confirmLabel: 'Select',
		multiline: options.multiple === true
	});
	const paths = (answer ?? '')
		.split(/\r?\n/)
		.map((line) => line.trim())
		.filter((line) => line !== '');
	if (paths.length === 0) return null;
	return options.multiple ? paths : paths[0];
}

/** The save dialog as a question too, with the proposed file filled in as its full path; the first line is the path. */
export async function askForSavePath(options: SaveDialogOptions, proposed: string | undefined, askText: BridgeEnv['askText']): Promise<string | null> {
	const answer = await askText({
		title: options.title || 'Save file',
		message: 'A name without a folder is saved in your download folder.',
		field: 'Path',
		confirmLabel: 'Save',
		value: proposed
	});
	const path = (answer ?? '').split(/\r?\n/)[0].trim();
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
				void askForPaths((request.options ?? {}) as OpenDialogOptions, env.askText).then((paths) => answer(callback, paths));
				return;
			case 'save_dialog':
				void saveDialog((request.options ?? {}) as SaveDialogOptions, callback, error);
				return;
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

	/** The full path the proposed name resolves to, so the user sees where a bare name goes; the name itself if that fails. */
	async function proposedPath(proposed: string | undefined): Promise<string | undefined> {
		if (!proposed) return proposed;
		const reply = await request('/shell/proposed_save_path', { path: proposed });
		return reply.ok && typeof (reply.value as { path?: unknown }).path === 'string' ? (reply.value as { path: string }).path : proposed;
	}

	// The back end writes only a path the user chose, so it hears of each choice.
	async function saveDialog(options: SaveDialogOptions, callback: number, error: number): Promise<void> {
		const path = await askForSavePath(options, await proposedPath(options.defaultPath), env.askText);
		if (path === null) answer(callback, null);
		else await chooseSavePath(path, callback, error);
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
