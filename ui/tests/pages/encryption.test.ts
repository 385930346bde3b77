import { describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { pageHarness } from '../page-harness';

vi.mock('$app/paths', () => ({ base: '', asset: (path: string) => path }));

const { default: Encryption } = await import('../../src/routes/encryption/+page.svelte');
const { default: DialogHost } = await import('../../src/lib/components/DialogHost.svelte');

const FILES = [
	{
		id: 'a',
		original_name: 'report.pdf',
		encrypted_path: '/home/u/report.pdf.enc',
		original_size: 1536,
		encrypted_size: 1604,
		algorithm: 'AES-256-GCM',
		encrypted_at: new Date(Date.now() - 5 * 60_000).toISOString(),
		last_accessed: null
	},
	{
		id: 'b',
		original_name: 'notes.txt',
		encrypted_path: '/home/u/notes.txt.enc',
		original_size: 10,
		encrypted_size: 78,
		algorithm: 'AES-256-GCM',
		encrypted_at: new Date().toISOString(),
		last_accessed: new Date(Date.now() - 2 * 3600_000).toISOString()
	}
];

const { render, byTestId, allByTestId, text } = pageHarness(Encryption);

describe('encryption page', () => {
	it('lists the entries with their sizes, and the totals', async () => {
		render((m) => ({ ok: m.cmd === 'get_encrypted_files' ? FILES : null }));
		expect(byTestId('encrypted-files-loading')).not.toBeNull();
		await vi.waitFor(() => expect(allByTestId('encrypted-file-row')).toHaveLength(2));
		expect(document.title).toBe('Encryption - Halvorix Suite');
		expect(allByTestId('file-name').map(text)).toEqual(['report.pdf', 'notes.txt']);
		expect(text(allByTestId('file-meta')[0])).toBe('1.5 KB • AES-256-GCM • Encrypted 5 minutes ago');
		expect(text(allByTestId('file-meta')[1])).toBe('10 Bytes • AES-256-GCM • Encrypted Just now');
		expect(text(byTestId('stat-total'))).toBe('2');
		expect(text(byTestId('stat-size'))).toBe('1.64 KB');
		expect(text(byTestId('key-file-note'))).toBe(
			'A key file only proves its own password: each encrypted file opens only with the password it was encrypted with.'
		);
	});

	it('shows the empty state', async () => {
		render(() => ({ ok: [] }));
		await vi.waitFor(() => expect(byTestId('encrypted-files-empty')).not.toBeNull());
		expect(text(byTestId('encrypted-files-empty'))).toBe('No encrypted files yet Click "Encrypt New Files" to get started');
	});

	it('expands one entry at a time, with "Last Accessed:" only when there is one', async () => {
		render((m) => ({ ok: m.cmd === 'get_encrypted_files' ? FILES : null }));
		await vi.waitFor(() => expect(allByTestId('encrypted-file-row')).toHaveLength(2));
		const [first, second] = allByTestId('expand-file');
		first.click();
		flushSync();
		expect(allByTestId('file-details')).toHaveLength(1);
		expect(text(byTestId('detail-path'))).toBe('/home/u/report.pdf.enc');
		expect(text(byTestId('detail-encrypted-size'))).toBe('1.57 KB');
		expect(byTestId('last-accessed')).toBeNull();
		second.click();
		flushSync();
		expect(allByTestId('file-details')).toHaveLength(1);
		expect(text(byTestId('last-accessed'))).toBe('Last Accessed:');
		second.click();
		flushSync();
		expect(allByTestId('file-details')).toHaveLength(0);
	});

	it('asks for the password in masked fields and sends nothing when cancelled', async () => {
		const shell = render((m) => ({ ok: m.cmd === 'get_encrypted_files' ? FILES : null }));
		await vi.waitFor(() => expect(allByTestId('encrypted-file-row')).toHaveLength(2));
		// The layout's dialog host asks, outside the page.
		const host = document.createElement('div');
		document.body.appendChild(host);
		const asking = mount(DialogHost, { target: host });
		const inHost = (id: string) => host.querySelector<HTMLElement>(`[data-testid="${id}"]`);
		allByTestId('decrypt-file')[0].click();
		flushSync();
		const field = inHost('dialog-password-0') as HTMLInputElement;
		expect(field.type).toBe('password');
		expect(text(host.querySelector('label'))).toBe('Enter password to decrypt "\u2068report.pdf\u2069":');
		expect((inHost('dialog-accept') as HTMLButtonElement).disabled).toBe(true);
		field.value = 'typed';
		field.dispatchEvent(new Event('input'));
		flushSync();
		expect((inHost('dialog-accept') as HTMLButtonElement).disabled).toBe(false);
		inHost('dialog-cancel')!.click();
		flushSync();
		expect(inHost('dialog')).toBeNull();
		unmount(asking);
		await Promise.resolve();
		expect(shell.commands()).toEqual(['get_encrypted_files']);
	});
});
