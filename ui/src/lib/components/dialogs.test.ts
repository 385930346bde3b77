import { afterEach, describe, expect, it } from 'vitest';
import { flushSync } from 'svelte';
import { mountForTest, unmountForTest } from '$lib/testing/mounted';
import DialogHost from './DialogHost.svelte';
import { Dialogs } from './dialogs.svelte';

afterEach(unmountForTest);

const QUESTION = { title: 'Move 3 files to quarantine?', confirmLabel: 'Move to quarantine' };

describe('the dialogs', () => {
	it.each([
		{ kind: 'confirm', ask: (d: Dialogs) => d.confirm(QUESTION), type: (): string[] => [], accepted: true, cancelled: false },
		{ kind: 'text', ask: (d: Dialogs) => d.askText({ title: 'New sandbox', field: 'Name', confirmLabel: 'Create', value: 'Lab' }), type: () => ['Lab 1'], accepted: 'Lab 1', cancelled: null },
		{ kind: 'passwords', ask: (d: Dialogs) => d.askPasswords({ title: 'Encrypt', labels: ['Password', 'Again'], confirmLabel: 'Encrypt' }), type: () => ['s3cret', 's3cret'], accepted: ['s3cret', 's3cret'], cancelled: null },
		{ kind: 'tell', ask: (d: Dialogs) => d.tell({ title: 'Saved' }), type: (): string[] => [], accepted: undefined, cancelled: undefined }
	])('a $kind question answers what was typed when accepted, its nothing when cancelled, and forgets the fields', async ({ ask, type, accepted, cancelled }) => {
		for (const accept of [true, false]) {
			const dialogs = new Dialogs();
			const answer = ask(dialogs);
			type().forEach((value, index) => (dialogs.values[index] = value));
			if (accept) dialogs.accept();
			else dialogs.cancel();
			expect(await answer).toStrictEqual(accept ? accepted : cancelled);
			expect(dialogs.pending).toBeNull();
			expect(dialogs.values).toEqual([]);
		}
	});

	it('fills a text field with its proposed value and refuses passwords with an empty first field', async () => {
		const dialogs = new Dialogs();
		void dialogs.askText({ title: 'Save', field: 'Path', confirmLabel: 'Save', value: '/home/u/Downloads/a.json' });
		expect(dialogs.values).toEqual(['/home/u/Downloads/a.json']);
		const passwords = dialogs.askPasswords({ title: 'Decrypt', labels: ['Password'], confirmLabel: 'Decrypt' });
		expect(dialogs.canAccept).toBe(false);
		dialogs.accept();
		expect(dialogs.pending?.kind).toBe('passwords');
		dialogs.values[0] = 'x';
		dialogs.accept();
		expect(await passwords).toEqual(['x']);
	});

	it('cancels an open question when another is asked, and ignores an answer when none is open', async () => {
		const dialogs = new Dialogs();
		const first = dialogs.confirm(QUESTION);
		const second = dialogs.confirm({ ...QUESTION, title: 'Move 1 file to quarantine?' });
		expect(await first).toBe(false);
		expect(dialogs.pending?.title).toBe('Move 1 file to quarantine?');
		dialogs.accept();
		expect(await second).toBe(true);
		dialogs.accept();
		dialogs.cancel();
		expect(dialogs.pending).toBeNull();
	});
});

describe('the dialog host', () => {
	it('gives the safe answer the focus, masks passwords, and cancels on Escape', async () => {
		const dialogs = new Dialogs();
		const view = mountForTest(DialogHost, { dialogs });
		const confirmed = dialogs.confirm(QUESTION);
		flushSync();
		expect(view.byTestId('dialog')?.getAttribute('role')).toBe('alertdialog');
		expect(document.activeElement).toBe(view.byTestId('dialog-cancel'));
		window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
		expect(await confirmed).toBe(false);

		const asked = dialogs.askPasswords({ title: 'Encrypt', labels: ['Password', 'Confirm password'], confirmLabel: 'Encrypt' });
		flushSync();
		const first = view.byTestId('dialog-password-0') as HTMLInputElement;
		expect(first.type).toBe('password');
		expect((view.byTestId('dialog-password-1') as HTMLInputElement).type).toBe('password');
		expect(document.activeElement).toBe(first);
		expect((view.byTestId('dialog-accept') as HTMLButtonElement).disabled).toBe(true);
		first.value = 'pw';
		first.dispatchEvent(new Event('input'));
		flushSync();
		view.byTestId('dialog-accept')?.click();
		expect(await asked).toEqual(['pw', '']);
		flushSync();
		expect(view.byTestId('dialog')).toBeNull();
	});

	it('shows a message with one button that closes it', async () => {
		const dialogs = new Dialogs();
		const view = mountForTest(DialogHost, { dialogs });
		const told = dialogs.tell({ title: 'Export failed', message: 'disk full', tone: 'error' });
		flushSync();
		expect(view.byTestId('dialog-cancel')).toBeNull();
		expect(view.byTestId('dialog-message')?.textContent?.trim()).toBe('disk full');
		expect(document.activeElement).toBe(view.byTestId('dialog-accept'));
		view.byTestId('dialog-accept')?.click();
		await told;
		flushSync();
		expect(view.byTestId('dialog')).toBeNull();
	});
});
