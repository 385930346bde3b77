/** The encryption tools' commands and the records they answer. */
import { callCommand } from '$lib/api/channel';

/** One container that encryption wrote, as the registry remembers it. */
export interface EncryptedFile {
	id: string;
	original_name: string;
	encrypted_path: string;
	original_size: number;
	encrypted_size: number;
	algorithm: string;
	encrypted_at: string;
	last_accessed: string | null;
}

export interface EncryptResult {
	success: boolean;
	file_path: string;
	encrypted_path: string;
	original_size: number;
	encrypted_size: number;
	algorithm: string;
	encrypted_at: string;
}

export interface DecryptResult {
	success: boolean;
	encrypted_path: string;
	decrypted_path: string;
	decrypted_at: string;
}

export interface KeyExport {
	version: string;
	exported_at: string;
	key_id: string;
	encrypted_key: string;
	algorithm: string;
	salt: string;
	iterations: number;
}

export interface KeyImportResult {
	success: boolean;
	key_id: string;
	message: string;
}

export const encryptFile = (filePath: string, password: string) =>
	callCommand<EncryptResult>('encrypt_file', { filePath, password });
export const decryptFile = (filePath: string, password: string) =>
	callCommand<DecryptResult>('decrypt_file', { filePath, password });
export const getEncryptedFiles = () => callCommand<EncryptedFile[]>('get_encrypted_files');
export const removeEncryptedFile = (fileId: string, deleteFile: boolean) =>
	callCommand<null>('remove_encrypted_file', { fileId, deleteFile });
export const exportEncryptionKeys = (filePath: string, exportPassword: string) =>
	callCommand<KeyExport>('export_encryption_keys', { filePath, exportPassword });
export const importEncryptionKeys = (filePath: string, importPassword: string) =>
	callCommand<KeyImportResult>('import_encryption_keys', { filePath, importPassword });
