/** How the firewall page writes counts, words, badge colours and import results. */

import type { ImportResult } from './api';

export type Tone = 'success' | 'danger' | 'outline' | 'muted';

export const TONE_CLASSES: Record<Tone, string> = {
	success: 'border-emerald-500/40 bg-emerald-500/10 text-emerald-700 dark:text-emerald-400',
	danger: 'border-red-500/40 bg-red-500/10 text-red-700 dark:text-red-400',
	outline: 'border-border text-foreground',
	muted: 'border-transparent bg-muted text-muted-foreground'
};

export function capitalized(word: string): string {
	return word.charAt(0).toUpperCase() + word.slice(1);
}

export function countText(value: number): string {
	return value.toLocaleString();
}

export function actionTone(action: string): Tone {
	return action === 'block' ? 'danger' : 'success';
}

export function descriptionText(description: string): string {
	return description || 'No description';
}

/**
 * What an import says: the back end's message, then how many rules the firewall refused and why.
 * The reply counts refusals without their reasons, but rights are the same for every rule of one
 * import: when some rules went in, the others were refused for their values; when none did, the
 * likeliest cause is a program without administrator rights.
 */
export function importSummary(result: ImportResult): string {
	if (result.skipped === 0) return result.message;
	const refused = `${result.message}. ${result.skipped} of ${result.total} rules were refused`;
	if (result.imported > 0) return `${refused}: the firewall did not accept their values.`;
	return `${refused}. Adding firewall rules requires administrator privileges: try running the app as Administrator. (A rule whose values the firewall does not accept is refused too.)`;
}
