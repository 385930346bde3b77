/**
 * The question the browser bridge asks before a save replaces a file that is there, asked in the
 * page: the bridge's save question has no question of its own.
 */
import { dialogs } from '$lib/components/dialogs.svelte';
import { isolated } from '$lib/utils/wording';

/** True when the user agrees to replace the file at `path`. */
export function askToReplace(path: string): Promise<boolean> {
	return dialogs.confirm({
		title: 'Replace the existing file?',
		message: `${isolated(path)} already exists. Saving replaces what it holds.`,
		confirmLabel: 'Replace'
	});
}
