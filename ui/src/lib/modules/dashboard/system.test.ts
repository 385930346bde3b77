import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '$lib/testing/fake-shell';
import { loadKeyFlags, loadSystemInfo } from './system';

afterEach(() => removeFakeShell());

describe('system information', () => {
	it('answers the report', async () => {
		const info = { os_name: 'windows', os_version: 'Windows 11 (22631)', hostname: 'desk', cpu_cores: 8 };
		installFakeShell((m) => (m.cmd === 'get_system_info' ? { ok: info } : undefined));
		expect(await loadSystemInfo()).toEqual(info);
	});

	it('answers nothing and writes the console line when the command fails', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		installFakeShell(() => ({ err: 'command get_system_info not found' }));
		expect(await loadSystemInfo()).toBeNull();
		expect(error).toHaveBeenCalledWith('Failed to load system info:', 'command get_system_info not found');
	});
});

describe('key flags', () => {
	const ORDER = ['has_elevenlabs_api_key', 'has_mistral_api_key', 'has_ollama_api_key'];

	it.each([
		[[true, false, false], { voice: true, ai: false }],
		[[false, true, false], { voice: false, ai: true }],
		[[false, false, true], { voice: false, ai: true }],
		[[false, false, false], { voice: false, ai: false }]
	])('from answers %j in order reads %j', async (answers, flags) => {
		const shell = installFakeShell((m) => ({ ok: answers[ORDER.indexOf(m.cmd)] }));
		expect(await loadKeyFlags()).toEqual(flags);
		expect(shell.commands()).toEqual(ORDER);
	});

	it.each([
		['has_elevenlabs_api_key', { voice: false, ai: false }, 1],
		['has_mistral_api_key', { voice: false, ai: false }, 2],
		['has_ollama_api_key', { voice: false, ai: false }, 3]
	])('a failure of %s leaves both flags false, even a key answered before it, and asks nothing after it', async (failing, flags, asked) => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const shell = installFakeShell((m) => (m.cmd === failing ? { err: `command ${failing} not found` } : { ok: true }));
		expect(await loadKeyFlags()).toEqual(flags);
		expect(shell.commands()).toEqual(ORDER.slice(0, asked));
		expect(error).not.toHaveBeenCalled();
	});
});
