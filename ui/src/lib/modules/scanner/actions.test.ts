import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SHELL_COMMAND } from '$lib/api/channel';
import { payload, removeFakeShell } from '$lib/testing/fake-shell';
import { installScannerShell, session, threat } from './fake-scanner';
import { addFolders, quarantineAll } from './actions';
import { createScanStore } from './store.svelte';

let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(removeFakeShell);

describe('Add Folder', () => {
	it.each([
		{ name: 'several folders', chosen: { ok: ['/a', '/b', '/a'] }, paths: ['/z', '/a', '/b'] },
		{ name: 'one folder', chosen: { ok: '/a' }, paths: ['/z', '/a'] },
		{ name: 'a cancelled picker', chosen: { ok: null }, paths: ['/z'] },
		{ name: 'a failed picker', chosen: { err: 'Not available' }, paths: ['/z'] }
	])('adds $name', async ({ chosen, paths }) => {
		const shell = installScannerShell({ [SHELL_COMMAND]: () => chosen });
		const store = createScanStore();
		store.addCustomPath('/z');
		await addFolders(store);
		expect(store.current.customPaths).toEqual(paths);
		expect(payload(shell.messages[0])).toStrictEqual({
			cmd: SHELL_COMMAND,
			facility: 'open_dialog',
			request: { options: { title: 'Select folders to scan', directory: true, multiple: true } }
		});
		if ('err' in chosen) expect(errors).toHaveBeenCalledWith('Folder picker failed:', 'Not available');
		else expect(errors).not.toHaveBeenCalled();
	});
});

describe('Quarantine All', () => {
	it('quarantines every threat of the scan, then reloads the last results', async () => {
		const shell = installScannerShell({
			quarantine_threats: () => ({ ok: 2 }),
			get_scan_results: () => ({ ok: session('s1', [threat('t1', 'a.exe', { status: 'quarantined' })]) })
		});
		const store = createScanStore();
		await quarantineAll(store);
		expect(shell.messages.map(payload)).toStrictEqual([
			{ cmd: 'quarantine_threats', threatIds: [] },
			{ cmd: 'get_scan_results', scanId: 'last' }
		]);
		expect(store.current.scanResults?.threats[0].status).toBe('quarantined');
	});

	it('logs a failure and reloads nothing', async () => {
		const shell = installScannerShell({ quarantine_threats: () => ({ err: 'Failed to create quarantine dir: denied' }) });
		await quarantineAll(createScanStore());
		expect(shell.commands()).toEqual(['quarantine_threats']);
		expect(errors).toHaveBeenCalledWith('Quarantine failed:', 'Failed to create quarantine dir: denied');
	});
});
