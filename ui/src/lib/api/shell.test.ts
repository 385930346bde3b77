import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, payload, pendingCallbacks, removeFakeShell } from '$lib/testing/fake-shell';
import { SHELL_COMMAND } from './channel';
import { listen, openDialog, openLink, saveDialog, writeTextFile, type ShellEvent } from './shell';

afterEach(() => {
	removeFakeShell();
	for (const key of pendingCallbacks()) delete (window as unknown as Record<string, unknown>)[key];
});

describe('shell facilities', () => {
	it.each([
		['open_dialog', () => openDialog({ title: 'Pick', multiple: true }), { options: { title: 'Pick', multiple: true } }],
		['save_dialog', () => saveDialog({ defaultPath: 'report.csv' }), { options: { defaultPath: 'report.csv' } }],
		[
			'write_text_file',
			() => writeTextFile('/tmp/r.txt', 'héllo\n'),
			{ path: '/tmp/r.txt', contents: 'héllo\n', options: {} }
		],
		['open_link', () => openLink('https://mistral.ai'), { path: 'https://mistral.ai', with: null }]
	] as const)('%s travels on the reserved command with facility and request', async (facility, call, request) => {
		const shell = installFakeShell(() => ({ ok: null }));
		await call();
		expect(payload(shell.messages[0])).toStrictEqual({ cmd: SHELL_COMMAND, facility, request });
	});

	it.each(['https://mistral.ai', 'http://localhost:8080/x', 'mailto:security@example.com', 'tel:112233'])(
		'opens the allowed link %s',
		async (url) => {
			const shell = installFakeShell(() => ({ ok: null }));
			await openLink(url);
			expect(shell.messages).toHaveLength(1);
		}
	);

	it.each(['javascript:alert(1)', 'file:///etc/passwd', 'https://', 'ftp://example.com', ' https://example.com', 'https://-x'])(
		'refuses %j before anything is sent',
		async (url) => {
			const shell = installFakeShell(() => ({ ok: null }));
			await expect(openLink(url)).rejects.toThrow(/not allowed/);
			expect(shell.messages).toHaveLength(0);
		}
	);

	it('fails with the not-available error outside the shell', async () => {
		await expect(saveDialog()).rejects.toThrow(`Command: ${SHELL_COMMAND}`);
	});
});

describe('listen', () => {
	it('keeps a persistent handler until unlistened', async () => {
		const shell = installFakeShell((m) => (m.facility === 'listen' ? { ok: 7 } : { ok: null }));
		const seen: ShellEvent[] = [];
		const unlisten = await listen('agent-stream', (e) => seen.push(e));

		const request = shell.messages[0].request as { event: string; windowLabel: null; handler: number };
		expect(shell.messages[0].facility).toBe('listen');
		expect(request.event).toBe('agent-stream');
		expect(request.windowLabel).toBeNull();

		const handler = (window as unknown as Record<string, (v: unknown) => void>)[`_${request.handler}`];
		handler({ event: 'agent-stream', id: 7, payload: 'a' });
		handler({ event: 'agent-stream', id: 7, payload: 'b' });
		expect(seen.map((e) => e.payload)).toEqual(['a', 'b']);
		expect(pendingCallbacks()).toEqual([`_${request.handler}`]);

		unlisten();
		unlisten();
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(pendingCallbacks()).toEqual([]);
		const unlistens = shell.messages.filter((m) => m.facility === 'unlisten');
		expect(unlistens).toHaveLength(1);
		expect(unlistens[0].request).toStrictEqual({ event: 'agent-stream', eventId: 7 });
	});

	it('drops the handler when the shell refuses to listen', async () => {
		installFakeShell(() => ({ err: 'no such event' }));
		await expect(listen('x', () => undefined)).rejects.toBe('no such event');
		expect(pendingCallbacks()).toEqual([]);
	});
});
