import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SHELL_COMMAND } from '$lib/api/channel';
import { payload, removeFakeShell } from '$lib/testing/fake-shell';
import { installScannerShell, session, threat } from './fake-scanner';
import { addFolders, quarantinable, quarantineAll, quarantineQuestion } from './actions';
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

const THREATS = [
	threat('t1', 'a.exe'),
	threat('t2', 'b.exe', { status: 'quarantined' }),
	threat('t3', 'c.exe'),
	threat('t4', 'd.exe')
];

/** A confirm that answers `yes` and keeps the questions it was asked. */
function answering(yes: boolean) {
	const asked: string[] = [];
	const confirm = async (question: { title: string }) => {
		asked.push(question.title);
		return yes;
	};
	return { asked, confirm };
}

describe('Quarantine All', () => {
	it.each([
		[1, 'Move 1 file to quarantine?', 'The file leaves its folder for the Halvorix Suite quarantine folder.'],
		[3, 'Move 3 files to quarantine?', 'The files leave their folders for the Halvorix Suite quarantine folder.'],
		[1200, 'Move 1,200 files to quarantine?', 'The files leave their folders for the Halvorix Suite quarantine folder.']
	])('asks about %i files with %j', (count, title, message) => {
		expect(quarantineQuestion(count)).toEqual({ title, message, confirmLabel: 'Move to quarantine', cancelLabel: 'Cancel' });
	});

	it.each([
		['all detected', [threat('t1', 'a.exe'), threat('t2', 'b.exe')], ['t1', 't2']],
		['some quarantined', THREATS, ['t1', 't3', 't4']],
		['all quarantined', [threat('t2', 'b.exe', { status: 'quarantined' })], []],
		['none', [], []]
	])('leaves to quarantine, with %s, %j', (_name, threats, ids) => {
		expect(quarantinable(threats).map((t) => t.id)).toEqual(ids);
	});

	it('asks first, then moves exactly the threats not quarantined yet and reloads the last results', async () => {
		const shell = installScannerShell({
			quarantine_threats: () => ({ ok: 3 }),
			get_scan_results: () => ({ ok: session('s1', THREATS.map((t) => ({ ...t, status: 'quarantined' }))) })
		});
		const store = createScanStore();
		const { asked, confirm } = answering(true);
		await quarantineAll(store, THREATS, confirm);
		expect(asked).toEqual(['Move 3 files to quarantine?']);
		expect(shell.messages.map(payload)).toStrictEqual([
			{ cmd: 'quarantine_threats', threatIds: ['t1', 't3', 't4'] },
			{ cmd: 'get_scan_results', scanId: 'last' }
		]);
		expect(store.current.scanResults?.threats.every((t) => t.status === 'quarantined')).toBe(true);
	});

	it('asks in the singular for one file', async () => {
		installScannerShell({ quarantine_threats: () => ({ ok: 1 }), get_scan_results: () => ({ ok: session('s1') }) });
		const { asked, confirm } = answering(true);
		await quarantineAll(createScanStore(), [threat('t1', 'a.exe')], confirm);
		expect(asked).toEqual(['Move 1 file to quarantine?']);
	});

	it('sends nothing when the question is cancelled', async () => {
		const shell = installScannerShell({ quarantine_threats: () => ({ ok: 3 }) });
		const { asked, confirm } = answering(false);
		await quarantineAll(createScanStore(), THREATS, confirm);
		expect(asked).toEqual(['Move 3 files to quarantine?']);
		expect(shell.messages).toEqual([]);
	});

	it('neither asks nor sends when nothing is left to quarantine', async () => {
		const shell = installScannerShell({ quarantine_threats: () => ({ ok: 0 }) });
		const { asked, confirm } = answering(true);
		await quarantineAll(createScanStore(), [threat('t2', 'b.exe', { status: 'quarantined' })], confirm);
		await quarantineAll(createScanStore(), [], confirm);
		expect(asked).toEqual([]);
		expect(shell.messages).toEqual([]);
	});

	it('logs a failure and reloads nothing', async () => {
		const shell = installScannerShell({ quarantine_threats: () => ({ err: 'Failed to create quarantine dir: denied' }) });
		await quarantineAll(createScanStore(), THREATS, answering(true).confirm);
		expect(shell.commands()).toEqual(['quarantine_threats']);
		expect(errors).toHaveBeenCalledWith('Quarantine failed:', 'Failed to create quarantine dir: denied');
	});
});
