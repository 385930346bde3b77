/** The scanner page's buttons that act outside `scanStore`: choosing folders and quarantining. */
import { quarantineThreats } from './api';
import { openDialog } from '$lib/api/shell';
import type { ScanStore } from './store.svelte';

export const FOLDER_PICKER_OPTIONS = { title: 'Select folders to scan', directory: true, multiple: true } as const;

/** "Add Folder": every chosen folder is added once; a cancelled picker adds nothing. */
export async function addFolders(store: Pick<ScanStore, 'addCustomPath'>): Promise<void> {
	try {
		const chosen = await openDialog({ ...FOLDER_PICKER_OPTIONS });
		const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
		for (const path of paths) store.addCustomPath(path);
	} catch (error) {
		console.error('Folder picker failed:', error);
	}
}

/** "Quarantine All": every threat of the current scan, then a reload so the rows show their new status. */
export async function quarantineAll(store: Pick<ScanStore, 'loadLastResults'>): Promise<void> {
	try {
		await quarantineThreats([]);
		await store.loadLastResults();
	} catch (error) {
		console.error('Quarantine failed:', error);
	}
}
