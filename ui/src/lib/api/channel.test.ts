import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, payload, pendingCallbacks, removeFakeShell } from '$lib/testing/fake-shell';
import { callCommand, sendCommand, type ChannelMessage } from './channel';

afterEach(() => {
	removeFakeShell();
	for (const key of pendingCallbacks()) delete (window as unknown as Record<string, unknown>)[key];
});

describe('sendCommand', () => {
	it('sends cmd, the two callback ids and the arguments side by side', async () => {
		const shell = installFakeShell(() => ({ ok: true }));
		await sendCommand('toggle_module', { moduleName: 'firewall', enabled: false });
		const [message] = shell.messages;
		expect(Object.keys(message)).toEqual(['cmd', 'callback', 'error', 'moduleName', 'enabled']);
		expect(payload(message)).toEqual({ cmd: 'toggle_module', moduleName: 'firewall', enabled: false });
		for (const id of [message.callback, message.error]) {
			expect(Number.isInteger(id)).toBe(true);
			expect(id).toBeGreaterThanOrEqual(0);
			expect(id).toBeLessThanOrEqual(0xffffffff);
		}
		expect(message.callback).not.toBe(message.error);
	});

	it('takes the callback ids from the cryptographic random source', async () => {
		const ids = [4_000_000_001, 17];
		vi.spyOn(crypto, 'getRandomValues').mockImplementation((array) => {
			(array as Uint32Array)[0] = ids.shift()!;
			return array;
		});
		const shell = installFakeShell(() => undefined);
		void sendCommand('get_settings');
		expect(shell.messages[0]).toMatchObject({ callback: 4_000_000_001, error: 17 });
		expect(pendingCallbacks().sort()).toEqual(['_17', '_4000000001']);
	});

	it.each([
		['success', 'callback', { resolved: 42 }],
		['failure', 'error', { rejected: 'Unknown module: x' }]
	] as const)('on %s only one callback runs and both are removed', async (_name, which, outcome) => {
		const shell = installFakeShell(() => undefined);
		const result = sendCommand('toggle_module', { moduleName: 'x', enabled: true });
		const message: ChannelMessage = shell.messages[0];
		const table = window as unknown as Record<string, (value: unknown) => void>;
		const sibling = which === 'callback' ? message.error : message.callback;

		table[`_${message[which]}`]('resolved' in outcome ? outcome.resolved : outcome.rejected);

		expect(table[`_${message.callback}`]).toBeUndefined();
		expect(table[`_${sibling}`]).toBeUndefined();
		if ('resolved' in outcome) await expect(result).resolves.toBe(42);
		else await expect(result).rejects.toBe('Unknown module: x');
	});

	it('fails outside the shell without console output and leaves no callbacks behind', async () => {
		const error = vi.spyOn(console, 'error');
		const log = vi.spyOn(console, 'log');
		await expect(sendCommand('get_settings')).rejects.toBeInstanceOf(TypeError);
		expect(error).not.toHaveBeenCalled();
		expect(log).not.toHaveBeenCalled();
		expect(pendingCallbacks()).toEqual([]);
	});
});

describe('callCommand', () => {
	it.each(['get_settings', 'get_security_score', 'toggle_module', 'generate_halvo_briefing'])(
		'outside the shell %s fails at once naming the command',
		async (cmd) => {
			const error = vi.spyOn(console, 'error');
			const failure = await callCommand(cmd).catch((e: unknown) => e);
			expect(failure).toBeInstanceOf(Error);
			expect((failure as Error).message).toMatch(/not available/);
			expect((failure as Error).message.endsWith(`Command: ${cmd}`)).toBe(true);
			expect(error).not.toHaveBeenCalled();
		}
	);

	it('returns the result without writing to the console', async () => {
		installFakeShell(() => ({ ok: { theme: 'dark' } }));
		const error = vi.spyOn(console, 'error');
		await expect(callCommand('get_settings')).resolves.toEqual({ theme: 'dark' });
		expect(error).not.toHaveBeenCalled();
	});

	it('logs a failure and passes the same error value on', async () => {
		const value = { code: 7, text: 'Unknown module: x' };
		installFakeShell(() => ({ err: value }));
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const failure = await callCommand('toggle_module', { moduleName: 'x', enabled: true }).catch((e: unknown) => e);
		expect(failure).toBe(value);
		expect(error).toHaveBeenCalledTimes(1);
		expect(error).toHaveBeenCalledWith("[API] Command 'toggle_module' failed:", value);
	});
});
