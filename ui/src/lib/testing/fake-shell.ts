import type { ChannelMessage } from '$lib/api/channel';

export type Reply = { ok: unknown } | { err: unknown } | undefined;

/** A stand-in for the desktop shell: records every message and answers it after the caller has returned. */
export function installFakeShell(reply: (message: ChannelMessage) => Reply = () => ({ ok: null })) {
	const messages: ChannelMessage[] = [];
	window.__HALVORIX_IPC__ = {
		postMessage(message) {
			messages.push(message);
			const answer = reply(message);
			if (!answer) return;
			queueMicrotask(() => {
				const id = 'ok' in answer ? message.callback : message.error;
				const fn = (window as unknown as Record<string, unknown>)[`_${id}`];
				if (typeof fn === 'function') fn('ok' in answer ? answer.ok : answer.err);
			});
		}
	};
	return {
		messages,
		commands: () => messages.map((m) => m.cmd),
		count: (cmd: string) => messages.filter((m) => m.cmd === cmd).length
	};
}

export function removeFakeShell(): void {
	delete window.__HALVORIX_IPC__;
}

/** Window properties that look like channel callbacks (`_<digits>`). */
export function pendingCallbacks(): string[] {
	return Object.keys(window).filter((key) => /^_\d+$/.test(key));
}

/** The message without its callback ids, to compare with what a command should send. */
export function payload(message: ChannelMessage): Record<string, unknown> {
	const { callback: _callback, error: _error, ...rest } = message;
	return rest;
}
