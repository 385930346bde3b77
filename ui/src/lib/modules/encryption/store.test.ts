import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenDialogOptions, SaveDialogOptions } from '$lib/api/shell';
import type { EncryptedFile } from './api';
import type { ConfirmOptions, PasswordOptions, TellOptions } from '$lib/components/dialogs.svelte';
import { EncryptionStore, QUESTIONS } from './store.svelte';

const FILE: EncryptedFile = {
	id: 'id-1',
	original_name: 'report.pdf',
	encrypted_path: '/home/u/report.pdf.enc',
	original_size: 1000,
	encrypted_size: 1068,
	algorithm: 'AES-256-GCM',
	encrypted_at: '2026-01-01T00:00:00Z',
	last_accessed: null
};
const OTHER: EncryptedFile = { ...FILE, id: 'id-2', original_name: 'b.txt', encrypted_path: '/b.txt.enc', encrypted_size: 100 };

function fakeDeps() {
	const commands = {
		encryptFile: vi.fn(async (filePath: string) => ({
			success: true,
			file_path: filePath,
			encrypted_path: `${filePath}.enc`,
			original_size: 1,
			encrypted_size: 69,
			algorithm: 'AES-256-GCM',
			encrypted_at: '2026-01-01T00:00:00Z'
		})),
		decryptFile: vi.fn(async (filePath: string) => ({
			success: true,
			encrypted_path: filePath,
			decrypted_path: filePath.replace(/\.enc$/, ''),
			decrypted_at: '2026-01-01T00:00:00Z'
		})),
		getEncryptedFiles: vi.fn(async () => [FILE, OTHER]),
		removeEncryptedFile: vi.fn(async () => null),
		exportEncryptionKeys: vi.fn(async () => ({
			version: '1.0',
			exported_at: '',
			key_id: 'key-1',
			encrypted_key: '',
			algorithm: 'AES-256-GCM',
			salt: '',
			iterations: 100000
		})),
		importEncryptionKeys: vi.fn(async () => ({ success: true, key_id: 'key-1', message: 'Successfully imported encryption key' }))
	};
	// The dialogs' answers, seen as the labels and button asked for, the messages told and the
	// questions confirmed; `told` keeps each message whole, with its title and tone.
	const askPasswords = vi.fn<(labels: string[], action: string) => Promise<string[] | null>>(async () => ['pw', 'pw']);
	const alert = vi.fn<(message: string) => void>();
	const told = vi.fn<(options: TellOptions) => void>();
	const confirm = vi.fn<(options: ConfirmOptions) => boolean>(() => true);
	const deps = {
		dialogs: {
			askPasswords: ({ labels, confirmLabel }: PasswordOptions) => askPasswords(labels, confirmLabel),
			confirm: async (options: ConfirmOptions) => confirm(options),
			tell: async (options: TellOptions) => {
				told(options);
				alert(options.message ?? '');
			}
		},
		askPasswords,
		alert,
		told,
		confirm,
		openFile: vi.fn(async (_options: OpenDialogOptions): Promise<string | string[] | null> => '/home/u/chosen.txt'),
		saveFile: vi.fn(async (_options: SaveDialogOptions): Promise<string | null> => '/home/u/key.json'),
		commands
	};
	return deps;
}

let deps: ReturnType<typeof fakeDeps>;
let store: EncryptionStore;

const commandsCalled = () =>
	Object.entries(deps.commands)
		.filter(([, fn]) => fn.mock.calls.length > 0)
		.map(([name]) => name);

beforeEach(() => {
	deps = fakeDeps();
	store = new EncryptionStore(deps);
});

describe('loading the list', () => {
	it('shows the entries and their total size', async () => {
		expect(store.loading).toBe(true);
		await store.load();
		expect(store.files).toEqual([FILE, OTHER]);
		expect(store.totalSize).toBe(1168);
		expect(store.loading).toBe(false);
	});

	it('tells only the console when the list cannot be read', async () => {
		const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		deps.commands.getEncryptedFiles.mockRejectedValueOnce('Database busy');
		await store.load();
		expect(logged).toHaveBeenCalledWith('Failed to load encrypted files:', 'Database busy');
		expect(store.files).toEqual([]);
		expect(store.loading).toBe(false);
		expect(deps.alert).not.toHaveBeenCalled();
	});
});

describe('encrypting a file', () => {
	it('asks for one file, then the password twice, encrypts and reloads', async () => {
		await store.encryptNew();
		expect(deps.openFile).toHaveBeenCalledWith({ multiple: false, filters: [{ name: 'All Files', extensions: ['*'] }] });
		expect(deps.askPasswords).toHaveBeenCalledWith([QUESTIONS.encrypt, QUESTIONS.confirm], 'Encrypt');
		expect(QUESTIONS.encrypt).toBe('Enter a password to encrypt the file:');
		expect(QUESTIONS.confirm).toBe('Confirm password (re-enter):');
		expect(deps.commands.encryptFile).toHaveBeenCalledWith('/home/u/chosen.txt', 'pw');
		expect(deps.alert).toHaveBeenCalledWith('File encrypted successfully!\nSaved to: /home/u/chosen.txt.enc');
		expect(deps.commands.getEncryptedFiles).toHaveBeenCalledTimes(1);
		expect(store.files).toEqual([FILE, OTHER]);
		expect(store.loading).toBe(false);
	});

	it.each([
		['no file is chosen', () => deps.openFile.mockResolvedValueOnce(null)],
		['the passwords are cancelled', () => deps.askPasswords.mockResolvedValueOnce(null)],
		['the password is empty', () => deps.askPasswords.mockResolvedValueOnce(['', ''])]
	])('calls nothing when %s', async (_case, arrange) => {
		arrange();
		await store.encryptNew();
		expect(commandsCalled()).toEqual([]);
		expect(deps.alert).not.toHaveBeenCalled();
	});

	it('calls nothing when the passwords differ, and says so', async () => {
		deps.askPasswords.mockResolvedValueOnce(['one', 'two']);
		await store.encryptNew();
		expect(commandsCalled()).toEqual([]);
		expect(deps.alert).toHaveBeenCalledWith('Passwords do not match.');
	});

	it('shows a failure and leaves the list as it was', async () => {
		await store.load();
		deps.commands.encryptFile.mockRejectedValueOnce('File not found: /x');
		await store.encryptNew();
		expect(deps.alert).toHaveBeenCalledWith('Encryption failed: File not found: /x');
		expect(deps.commands.getEncryptedFiles).toHaveBeenCalledTimes(1);
		expect(store.loading).toBe(false);
	});
});

describe('decrypting an entry', () => {
	it('asks for the password by name and decrypts the container', async () => {
		await store.decrypt(FILE);
		expect(deps.askPasswords).toHaveBeenCalledWith(['Enter password to decrypt "\u2068report.pdf\u2069":'], 'Decrypt');
		expect(deps.commands.decryptFile).toHaveBeenCalledWith('/home/u/report.pdf.enc', 'pw');
		expect(deps.alert).toHaveBeenCalledWith('File decrypted successfully!\nSaved to: /home/u/report.pdf');
		expect(deps.commands.getEncryptedFiles).toHaveBeenCalledTimes(1);
	});

	it('calls nothing when cancelled or empty', async () => {
		deps.askPasswords.mockResolvedValueOnce(null).mockResolvedValueOnce(['']);
		await store.decrypt(FILE);
		await store.decrypt(FILE);
		expect(commandsCalled()).toEqual([]);
	});

	it.each([
		['Decryption failed: wrong password or corrupted file', 'Decryption failed: wrong password or corrupted file'],
		['Not a Halvorix encrypted file', 'Decryption failed: Not a Halvorix encrypted file'],
		['Encrypted file not found: /x.enc', 'Decryption failed: Encrypted file not found: /x.enc'],
		[new Error('Decryption failed: lost'), 'Decryption failed: lost']
	])('shows the failure %s with one prefix', async (failure, shown) => {
		deps.commands.decryptFile.mockRejectedValueOnce(failure);
		await store.decrypt(FILE);
		expect(deps.alert.mock.calls).toEqual([[shown]]);
		expect(store.loading).toBe(false);
	});
});

describe('deleting an entry', () => {
	beforeEach(async () => {
		await store.load();
	});

	it('asks first, then removes it and its container from the list without reloading', async () => {
		await store.remove(FILE);
		expect(deps.confirm).toHaveBeenCalledWith({
			title: 'Delete encrypted file?',
			message: '"\u2068report.pdf\u2069": the .enc file will be permanently removed.',
			confirmLabel: 'Delete'
		});
		expect(deps.commands.removeEncryptedFile).toHaveBeenCalledWith('id-1', true);
		expect(store.files).toEqual([OTHER]);
		expect(deps.commands.getEncryptedFiles).toHaveBeenCalledTimes(1);
	});

	it('calls nothing when refused', async () => {
		deps.confirm.mockReturnValueOnce(false);
		await store.remove(FILE);
		expect(deps.commands.removeEncryptedFile).not.toHaveBeenCalled();
		expect(store.files).toEqual([FILE, OTHER]);
	});

	it('shows a failure and keeps the entry', async () => {
		deps.commands.removeEncryptedFile.mockRejectedValueOnce('Failed to delete encrypted file: not a regular file');
		await store.remove(FILE);
		expect(deps.alert).toHaveBeenCalledWith('Failed to remove file: Failed to delete encrypted file: not a regular file');
		expect(store.files).toEqual([FILE, OTHER]);
	});
});

describe('key files', () => {
	it('exports after asking the password and then the place', async () => {
		await store.exportKeys();
		expect(deps.askPasswords).toHaveBeenCalledWith(['Enter a password to protect the exported key:'], 'Export');
		expect(deps.saveFile).toHaveBeenCalledWith({ defaultPath: 'encryption-key.json', filters: [{ name: 'JSON', extensions: ['json'] }] });
		expect(deps.commands.exportEncryptionKeys).toHaveBeenCalledWith('/home/u/key.json', 'pw');
		expect(deps.alert).toHaveBeenCalledWith('Key exported to /home/u/key.json\nKey ID: key-1');
	});

	it('exports nothing when the password or the place is cancelled', async () => {
		deps.askPasswords.mockResolvedValueOnce(null);
		await store.exportKeys();
		expect(deps.saveFile).not.toHaveBeenCalled();
		deps.saveFile.mockResolvedValueOnce(null);
		await store.exportKeys();
		expect(commandsCalled()).toEqual([]);
	});

	it('says only that the export failed', async () => {
		deps.commands.exportEncryptionKeys.mockRejectedValueOnce('Failed to write key file: Is a directory');
		await store.exportKeys();
		expect(deps.alert).toHaveBeenCalledWith('Failed to export key');
	});

	it('imports after asking the file and then the password', async () => {
		await store.importKeys();
		expect(deps.openFile).toHaveBeenCalledWith({ multiple: false, filters: [{ name: 'JSON', extensions: ['json'] }] });
		expect(deps.askPasswords).toHaveBeenCalledWith(['Enter the password used to protect this key:'], 'Import');
		expect(deps.commands.importEncryptionKeys).toHaveBeenCalledWith('/home/u/chosen.txt', 'pw');
		expect(deps.alert).toHaveBeenCalledWith('Successfully imported encryption key');
	});

	it('imports nothing when the file or the password is cancelled', async () => {
		deps.openFile.mockResolvedValueOnce(null);
		await store.importKeys();
		expect(deps.askPasswords).not.toHaveBeenCalled();
		deps.askPasswords.mockResolvedValueOnce(null);
		await store.importKeys();
		expect(commandsCalled()).toEqual([]);
	});

	it('shows what a failed import answers', async () => {
		deps.commands.importEncryptionKeys
			.mockResolvedValueOnce({ success: false, key_id: '', message: 'no such key' })
			.mockRejectedValueOnce('Invalid password. Cannot decrypt key.');
		await store.importKeys();
		await store.importKeys();
		expect(deps.told.mock.calls).toEqual([
			[{ title: 'Key not imported', message: 'Import failed: no such key', tone: 'error' }],
			[{ title: 'Key not imported', message: 'Failed to import key: Invalid password. Cannot decrypt key.', tone: 'error' }]
		]);
	});
});

describe('the expanded entry', () => {
	it('is one at a time, and closes when pressed again', () => {
		store.toggle('id-1');
		expect(store.expandedId).toBe('id-1');
		store.toggle('id-2');
		expect(store.expandedId).toBe('id-2');
		store.toggle('id-2');
		expect(store.expandedId).toBeNull();
	});
});
