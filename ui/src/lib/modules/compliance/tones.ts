/** The badge tones of the compliance records' words. */
import { toneOf, type Tone } from '$lib/utils/badgeTones';

const SENSITIVITY: Record<string, Tone> = { Public: 'good', Internal: 'info', Confidential: 'warn', Restricted: 'bad' };
const BREACH_STATUS: Record<string, Tone> = { Investigating: 'warn', Contained: 'info', Resolved: 'good', Closed: 'neutral' };

export const sensitivityTone = (word: string): Tone => toneOf(SENSITIVITY, word);
export const breachStatusTone = (word: string): Tone => toneOf(BREACH_STATUS, word);
