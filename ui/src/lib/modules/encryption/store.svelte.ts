/** The encryption page's state and its flows: encrypt, decrypt, delete, export and import keys. */
import { dialogs, type Asking } from '$lib/components/dialogs.svelte';
import { errorText, prefixedErrorText } from '$lib/errors';
import { isolated } from '$lib/utils/wording';
import { openDialog, saveDialog, savedTo, type DialogFilter, type OpenDialogOptions, type SaveDialogOptions } from '$lib/api/shell';
import * as api from './api';
import type { EncryptedFile } from './api';

export const QUESTIONS = {
	encrypt: 'Enter a password to encrypt the file:',
	confirm: 'Confirm password (re-enter):',
	exportKey: 'Enter a password to protect the exported key:',
	importKey: 'Enter the password used to protect this key:',
	decrypt: (name: string) => `Enter password to decrypt "${isolated(name)}":`
};

const ALL_FILES: DialogFilter[] = [{ name: 'All Files', extensions: ['*'] }];
const JSON_FILES: DialogFilter[] = [{ name: 'JSON', extensions: ['json'] }];
export const KEY_FILE_NAME = 'encryption-key.json';

/** What the flows ask of the user and of the shell; the page uses the real ones, tests their own. */
export interface EncryptionDeps {
	dialogs: Pick<Asking, 'askPasswords' | 'confirm' | 'tell'>;
	openFile(options: OpenDialogOptions): Promise<string | string[] | null>;
	saveFile(options: SaveDialogOptions): Promise<string | null>;
	commands: Pick<
		typeof api,
		'encryptFile' | 'decryptFile' | 'getEncryptedFiles' | 'removeEncryptedFile' | 'exportEncryptionKeys' | 'importEncryptionKeys'
	>;
}

export const browserDeps: EncryptionDeps = { dialogs, openFile: openDialog, saveFile: saveDialog, commands: api };

function onePath(chosen: string | string[] | null): string | null {
	const path = Array.isArray(chosen) ? chosen[0] : chosen;
	return path ? path : null;
}

export class EncryptionStore {
	files = $state<EncryptedFile[]>([]);
	loading = $state(true);
	expandedId = $state<string | null>(null);

	totalSize = $derived(this.files.reduce((sum, file) => sum + file.encrypted_size, 0));

	constructor(private readonly deps: EncryptionDeps) {}

	/** A failed load leaves the list as it was and tells only the console. */
	async load(): Promise<void> {
		try {
			this.files = await this.deps.commands.getEncryptedFiles();
		} catch (error) {
			console.error('Failed to load encrypted files:', error);
		} finally {
			this.loading = false;
		}
	}

	toggle(id: string): void {
		this.expandedId = this.expandedId === id ? null : id;
	}

	async encryptNew(): Promise<void> {
		const path = onePath(await this.deps.openFile({ multiple: false, filters: ALL_FILES }));
		if (!path) return;
		const answers = await this.#passwords('Encrypt file', [QUESTIONS.encrypt, QUESTIONS.confirm], 'Encrypt');
		if (!answers || !answers[0]) return;
		if (answers[0] !== answers[1]) {
			await this.#fail('File not encrypted', 'Passwords do not match.');
			return;
		}
		await this.#busy(async () => {
			try {
				const result = await this.deps.commands.encryptFile(path, answers[0]);
				await this.#tell('File encrypted', `File encrypted successfully!\nSaved to: ${result.encrypted_path}`);
				await this.load();
			} catch (error) {
				await this.#fail('File not encrypted', `Encryption failed: ${errorText(error)}`);
			}
		});
	}

	async decrypt(file: EncryptedFile): Promise<void> {
		const answers = await this.#passwords('Decrypt file', [QUESTIONS.decrypt(file.original_name)], 'Decrypt');
		if (!answers || !answers[0]) return;
		await this.#busy(async () => {
			try {
				const result = await this.deps.commands.decryptFile(file.encrypted_path, answers[0]);
				await this.#tell('File decrypted', `File decrypted successfully!\nSaved to: ${result.decrypted_path}`);
				await this.load();
			} catch (error) {
				await this.#fail('File not decrypted', prefixedErrorText('Decryption failed: ', error));
			}
		});
	}

	async remove(file: EncryptedFile): Promise<void> {
		const confirmed = await this.deps.dialogs.confirm({
			title: 'Delete encrypted file?',
			message: `"${isolated(file.original_name)}": the .enc file will be permanently removed.`,
			confirmLabel: 'Delete'
		});
		if (!confirmed) return;
		try {
			await this.deps.commands.removeEncryptedFile(file.id, true);
			this.files = this.files.filter((shown) => shown.id !== file.id);
		} catch (error) {
			await this.#fail('File not deleted', `Failed to remove file: ${errorText(error)}`);
		}
	}

	async exportKeys(): Promise<void> {
		const answers = await this.#passwords('Export key', [QUESTIONS.exportKey], 'Export');
		if (!answers || !answers[0]) return;
		const path = await this.deps.saveFile({ defaultPath: KEY_FILE_NAME, filters: JSON_FILES });
		if (!path) return;
		try {
			const exported = await this.deps.commands.exportEncryptionKeys(path, answers[0]);
			await this.#tell('Key exported', `${savedTo('Key', path)}\nKey ID: ${exported.key_id}`);
		} catch {
			await this.#fail('Key not exported', 'Failed to export key');
		}
	}

	async importKeys(): Promise<void> {
		const path = onePath(await this.deps.openFile({ multiple: false, filters: JSON_FILES }));
		if (!path) return;
		const answers = await this.#passwords('Import key', [QUESTIONS.importKey], 'Import');
		if (!answers || !answers[0]) return;
		try {
			const result = await this.deps.commands.importEncryptionKeys(path, answers[0]);
			if (result.success) await this.#tell('Key imported', result.message);
			else await this.#fail('Key not imported', `Import failed: ${result.message}`);
		} catch (error) {
			await this.#fail('Key not imported', `Failed to import key: ${errorText(error)}`);
		}
	}

	#passwords(title: string, labels: string[], confirmLabel: string): Promise<string[] | null> {
		return this.deps.dialogs.askPasswords({ title, labels, confirmLabel });
	}

	#tell(title: string, message: string): Promise<void> {
		return this.deps.dialogs.tell({ title, message });
	}

	#fail(title: string, message: string): Promise<void> {
		return this.deps.dialogs.tell({ title, message, tone: 'error' });
	}

	async #busy(work: () => Promise<void>): Promise<void> {
		this.loading = true;
		try {
			await work();
		} finally {
			this.loading = false;
		}
	}
}
