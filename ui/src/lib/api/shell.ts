/**
 * Requests to the shell itself (dialogs, file writing, links, events). They travel on the command
 * channel under SHELL_COMMAND as `{facility, request}`.
 */
import { SHELL_COMMAND, hasShell, notAvailableError, registerCallback, sendCommand, unregisterCallback } from './channel';

/** The shell opens only links that match this, so the page checks first and fails early. */
export const LINK_PATTERN = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;

export type ShellFacility = 'open_dialog' | 'save_dialog' | 'write_text_file' | 'open_link' | 'listen' | 'unlisten';

export function shellRequest<T = unknown>(facility: ShellFacility, request: Record<string, unknown>): Promise<T> {
	if (!hasShell()) return Promise.reject(notAvailableError(SHELL_COMMAND));
	return sendCommand<T>(SHELL_COMMAND, { facility, request });
}

export interface DialogFilter {
	name: string;
	extensions: string[];
}

export interface OpenDialogOptions {
	title?: string;
	defaultPath?: string;
	filters?: DialogFilter[];
	multiple?: boolean;
	directory?: boolean;
}

export interface SaveDialogOptions {
	title?: string;
	defaultPath?: string;
	filters?: DialogFilter[];
}

/** The chosen path (or paths with `multiple`), or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
	return shellRequest('open_dialog', { options });
}

export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
	return shellRequest('save_dialog', { options });
}

export interface WriteFileOptions {
	append?: boolean;
}

/** Writes `contents` as UTF-8 text to a path chosen in a save dialog. */
export function writeTextFile(path: string, contents: string, options: WriteFileOptions = {}): Promise<void> {
	// As text, not byte values: JSON carries it at about its own size, so a large export fits.
	return shellRequest('write_text_file', { path, contents, options });
}

/** What a page says once it has saved a file: what, and the full path where it went. */
export function savedTo(what: string, path: string): string {
	return `${what} exported to ${path}`;
}

export function openLink(url: string, withProgram?: string): Promise<void> {
	if (!LINK_PATTERN.test(url)) {
		return Promise.reject(new Error(`Link not allowed: ${url}`));
	}
	return shellRequest('open_link', { path: url, with: withProgram ?? null });
}

export interface ShellEvent<T = unknown> {
	event: string;
	id: number;
	payload: T;
}

export type UnlistenFn = () => void;

/**
 * Subscribes to a back-end event. The handler callback is persistent (the shell calls it once per
 * event); the returned function removes it and tells the shell to stop.
 */
export async function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
	const handlerId = registerCallback((value) => handler(value as ShellEvent<T>), false);
	let eventId: number;
	try {
		eventId = await shellRequest<number>('listen', { event, windowLabel: null, handler: handlerId });
	} catch (error) {
		unregisterCallback(handlerId);
		throw error;
	}
	let active = true;
	return () => {
		if (!active) return;
		active = false;
		unregisterCallback(handlerId);
		// The page has already stopped reacting; a failed unlisten leaves nothing for it to handle.
		shellRequest('unlisten', { event, eventId }).catch(() => undefined);
	};
}
