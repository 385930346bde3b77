/** How the firewall page writes counts, words and badge colours. */

export type Tone = 'success' | 'danger' | 'outline' | 'muted';

export const TONE_CLASSES: Record<Tone, string> = {
	success: 'border-emerald-500/40 bg-emerald-500/10 text-emerald-500',
	danger: 'border-red-500/40 bg-red-500/10 text-red-500',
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
