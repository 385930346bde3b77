/** The wizard's progress figures, from the steps as the page holds them. */
import CircleQuestionMark from '@lucide/svelte/icons/circle-question-mark';
import Globe from '@lucide/svelte/icons/globe';
import Laptop from '@lucide/svelte/icons/laptop';
import Lock from '@lucide/svelte/icons/lock';
import Settings from '@lucide/svelte/icons/settings';
import type { Tone } from '$lib/utils/tones';
import type { HardeningStep } from './api';

export interface Progress {
	completed: number;
	total: number;
	percent: number;
	minutesLeft: number;
}

/** About 1.2 minutes per open step, rounded up, at least 1. */
export function progressOf(steps: readonly HardeningStep[]): Progress {
	const completed = steps.filter((step) => step.completed).length;
	const total = steps.length;
	const percent = total === 0 ? 0 : Math.round((completed / total) * 100);
	// In tenths, so that 5 × 1.2 is 6 and not 6.000000000000001 rounded up to 7.
	const minutesLeft = Math.max(1, Math.ceil(((total - completed) * 12) / 10));
	return { completed, total, percent, minutesLeft };
}

const TOGGLE = 'toggle_module:';
const NAVIGATE = 'navigate:';

export type StepAction = { kind: 'toggle'; module: string } | { kind: 'navigate'; route: string } | { kind: 'none' };

export function actionOf(step: HardeningStep): StepAction {
	if (step.action.startsWith(TOGGLE)) return { kind: 'toggle', module: step.action.slice(TOGGLE.length) };
	if (step.action.startsWith(NAVIGATE)) return { kind: 'navigate', route: step.action.slice(NAVIGATE.length) };
	return { kind: 'none' };
}

const IMPACT_TONES: Record<string, Tone> = { critical: 'red', high: 'orange', medium: 'yellow', low: 'blue' };

export const impactTone = (impact: string): Tone => IMPACT_TONES[impact] ?? 'grey';

const CATEGORY_ICONS: Record<string, typeof Globe> = { Network: Globe, Endpoint: Laptop, Data: Lock, System: Settings };

/** The icon of a step's category; a question mark for a category this page does not know. */
export const categoryIcon = (category: string): typeof Globe => CATEGORY_ICONS[category] ?? CircleQuestionMark;
