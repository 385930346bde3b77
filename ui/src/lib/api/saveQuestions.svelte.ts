/**
 * The question the browser bridge asks before a save replaces a file that is there, shown in the
 * page (the layout holds its dialog): the bridge's save prompt has no question of its own.
 */
import { Confirmation } from '$lib/components/confirm.svelte';

export const saveQuestions = new Confirmation();

/** True when the user agrees to replace the file at `path`. */
export function askToReplace(path: string): Promise<boolean> {
	return saveQuestions.ask({
		title: 'Replace the existing file?',
		message: `${path} already exists. Saving replaces what it holds.`,
		confirmLabel: 'Replace'
	});
}
