/**
 * The page side of the command channel. The desktop shell (or the loopback bridge, see bridge.ts)
 * provides `window.__HALVORIX_IPC__`; answers come back by the shell calling `window['_' + id]`.
 */

export const SHELL_GLOBAL = '__HALVORIX_IPC__';

/** Command name reserved for requests to the shell itself rather than to the back end. */
export const SHELL_COMMAND = '__halvorix_shell__';

export type CommandArgs = Record<string, unknown>;

/** An answer whose shape no page reads yet; the first page that reads it gives it a type. */
export type JsonRecord = Record<string, unknown>;

export interface ChannelMessage extends CommandArgs {
	cmd: string;
	callback: number;
	error: number;
}

export interface ShellChannel {
	postMessage(message: ChannelMessage): void;
}

declare global {
	interface Window {
		__HALVORIX_IPC__?: ShellChannel;
	}
}

type CallbackTable = Record<string, ((value: unknown) => void) | undefined>;

function callbacks(): CallbackTable {
	return window as unknown as CallbackTable;
}

function randomId(): number {
	const table = callbacks();
	let id: number;
	do {
		id = crypto.getRandomValues(new Uint32Array(1))[0];
	} while (table[`_${id}`] !== undefined);
	return id;
}

/** Registers `window['_' + id]`; a one-shot callback removes itself before running. */
export function registerCallback(fn: (value: unknown) => void, once = true): number {
	const id = randomId();
	const name = `_${id}`;
	callbacks()[name] = (value: unknown) => {
		if (once) delete callbacks()[name];
		fn(value);
	};
	return id;
}

export function unregisterCallback(id: number): void {
	delete callbacks()[`_${id}`];
}

export function hasShell(): boolean {
	return typeof window !== 'undefined' && window.__HALVORIX_IPC__ !== undefined;
}

/** The bare channel call: no console output and no presence check. */
export function sendCommand<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
	return new Promise<T>((resolve, reject) => {
		// Exactly one of the pair may run, so each one also removes its sibling.
		const callback = registerCallback((value) => {
			unregisterCallback(error);
			resolve(value as T);
		});
		const error = registerCallback((value) => {
			unregisterCallback(callback);
			reject(value);
		});
		try {
			window.__HALVORIX_IPC__!.postMessage({ cmd, callback, error, ...args });
		} catch (failure) {
			unregisterCallback(callback);
			unregisterCallback(error);
			throw failure;
		}
	});
}

export function notAvailableError(cmd: string): Error {
	return new Error(
		`The Halvorix Suite back end is not available: this page is not running inside the Halvorix Suite shell. Command: ${cmd}`
	);
}

/** Every page's way to the back end: fails at once outside the shell, logs failures, rethrows them unchanged. */
export async function callCommand<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
	if (!hasShell()) throw notAvailableError(cmd);
	try {
		return await sendCommand<T>(cmd, args);
	} catch (error) {
		console.error(`[API] Command '${cmd}' failed:`, error);
		throw error;
	}
}
