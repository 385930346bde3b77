/** The encryption tools' commands; answers stay untyped records until a page reads them. */
import { callCommand, type JsonRecord } from '$lib/api/channel';

export const encryptFile = (filePath: string, password: string) =>
	callCommand<JsonRecord>('encrypt_file', { filePath, password });
export const decryptFile = (filePath: string, password: string) =>
	callCommand<JsonRecord>('decrypt_file', { filePath, password });
export const getEncryptedFiles = () => callCommand<JsonRecord[]>('get_encrypted_files');
export const removeEncryptedFile = (fileId: string, deleteFile: boolean) =>
	callCommand<unknown>('remove_encrypted_file', { fileId, deleteFile });
export const exportEncryptionKeys = (filePath: string, exportPassword: string) =>
	callCommand<unknown>('export_encryption_keys', { filePath, exportPassword });
export const importEncryptionKeys = (filePath: string, importPassword: string) =>
	callCommand<unknown>('import_encryption_keys', { filePath, importPassword });
