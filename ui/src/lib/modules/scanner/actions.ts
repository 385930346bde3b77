/** The scanner page's buttons that act outside `scanStore`: choosing folders and quarantining. */
import { quarantineThreats, type DetectedThreat } from './api';
import { openDialog } from '$lib/api/shell';
import type { ConfirmOptions } from '$lib/components/dialogs.svelte';
import { countLabel } from '$lib/utils/wording';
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

/** The threats whose files "Quarantine All" would move: those not quarantined yet. */
export function quarantinable(threats: readonly DetectedThreat[]): DetectedThreat[] {
	return threats.filter((threat) => threat.status !== 'quarantined');
}

/** The question "Quarantine All" asks first. */
export function quarantineQuestion(count: number): ConfirmOptions {
	return {
		title: `Move ${countLabel(count, 'file')} to quarantine?`,
		message: `${count === 1 ? 'The file leaves its folder' : 'The files leave their folders'} for the Halvorix Suite quarantine folder.`,
		confirmLabel: 'Move to quarantine',
		cancelLabel: 'Cancel'
	};
}

export type Confirm = (options: ConfirmOptions) => Promise<boolean>;

/**
 * "Quarantine All": asks first, naming the number of files; on yes, moves exactly the threats shown
 * that are not quarantined yet, then reloads so the rows show their new status. A "no" sends nothing.
 */
export async function quarantineAll(
	store: Pick<ScanStore, 'loadLastResults'>,
	threats: readonly DetectedThreat[],
	confirm: Confirm
): Promise<void> {
	const ids = quarantinable(threats).map((threat) => threat.id);
	if (ids.length === 0) return;
	if (!(await confirm(quarantineQuestion(ids.length)))) return;
	try {
		await quarantineThreats(ids);
		await store.loadLastResults();
	} catch (error) {
		console.error('Quarantine failed:', error);
	}
}
