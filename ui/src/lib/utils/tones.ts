/**
 * Badge colours that stay readable on a light and on a dark card: a pale fill, a coloured border,
 * and text dark in the light theme and light in the dark one.
 */
export type Tone = 'grey' | 'green' | 'blue' | 'yellow' | 'orange' | 'red';

export const TONE_CLASSES: Record<Tone, string> = {
	grey: 'border-border bg-muted text-muted-foreground',
	green: 'border-emerald-500/40 bg-emerald-500/10 text-emerald-800 dark:text-emerald-300',
	blue: 'border-sky-500/40 bg-sky-500/10 text-sky-800 dark:text-sky-300',
	yellow: 'border-amber-500/40 bg-amber-500/10 text-amber-800 dark:text-amber-300',
	orange: 'border-orange-500/40 bg-orange-500/10 text-orange-800 dark:text-orange-300',
	red: 'border-red-500/40 bg-red-500/10 text-red-800 dark:text-red-300'
};
