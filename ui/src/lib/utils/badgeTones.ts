/**
 * Badge tones for records' states: each readable (WCAG AA) on a card in the light and the dark
 * theme, so a page names a tone instead of a colour.
 */
export type Tone = 'good' | 'bad' | 'warn' | 'info' | 'learning' | 'alert' | 'neutral';

export const TONES: Record<Tone, string> = {
	good: 'border-green-600/40 bg-green-500/15 text-green-800 dark:text-green-300',
	bad: 'border-red-600/40 bg-red-500/15 text-red-800 dark:text-red-300',
	warn: 'border-yellow-600/40 bg-yellow-500/15 text-yellow-900 dark:text-yellow-200',
	info: 'border-sky-600/40 bg-sky-500/15 text-sky-800 dark:text-sky-300',
	learning: 'border-violet-600/40 bg-violet-500/15 text-violet-800 dark:text-violet-300',
	alert: 'border-orange-600/40 bg-orange-500/15 text-orange-900 dark:text-orange-300',
	neutral: 'border-border bg-muted text-muted-foreground'
};

/** A tone by a record's word, `neutral` for a word it does not know. */
export const toneOf = (tones: Record<string, Tone>, word: string): Tone => tones[word] ?? 'neutral';

const SEVERITY_TONES: Record<string, Tone> = { Low: 'good', Medium: 'warn', High: 'alert', Critical: 'bad' };

/** The tone of a severity from Low to Critical. */
export const severityTone = (severity: string): Tone => toneOf(SEVERITY_TONES, severity);
