/** Tiers, differences and numbers of the benchmark page. */
import type { BenchmarkCategory } from './api';
import { nounFor } from '$lib/utils/wording';

export type TierTone = 'green' | 'emerald' | 'yellow' | 'orange' | 'red';

export interface Tier {
	label: string;
	tone: TierTone;
}

const TIERS: readonly (Tier & { from: number })[] = [
	{ from: 90, label: 'Elite', tone: 'green' },
	{ from: 75, label: 'Above Average', tone: 'emerald' },
	{ from: 50, label: 'Average', tone: 'yellow' },
	{ from: 25, label: 'Below Average', tone: 'orange' },
	{ from: -Infinity, label: 'Needs Work', tone: 'red' }
];

export function tierOf(percentile: number): Tier {
	const { label, tone } = TIERS.find((tier) => percentile >= tier.from)!;
	return { label, tone };
}

export const TIER_TEXT: Record<TierTone, string> = {
	green: 'text-green-800 dark:text-green-400',
	emerald: 'text-emerald-800 dark:text-emerald-400',
	yellow: 'text-yellow-800 dark:text-yellow-400',
	orange: 'text-orange-800 dark:text-orange-400',
	red: 'text-red-800 dark:text-red-400'
};

export const TIER_BADGE: Record<TierTone, string> = {
	green: 'border-green-500/40 bg-green-500/15 text-green-800 dark:text-green-400',
	emerald: 'border-emerald-400/40 bg-emerald-400/15 text-emerald-800 dark:text-emerald-400',
	yellow: 'border-yellow-500/40 bg-yellow-500/15 text-yellow-800 dark:text-yellow-400',
	orange: 'border-orange-500/40 bg-orange-500/15 text-orange-800 dark:text-orange-400',
	red: 'border-red-500/40 bg-red-500/15 text-red-800 dark:text-red-400'
};

export interface CategoryDifference {
	/** "+15", "-15" or "0". */
	text: string;
	above: boolean;
}

export function categoryDifference(category: BenchmarkCategory): CategoryDifference {
	const difference = category.your_value - category.average_value;
	return { text: difference > 0 ? `+${difference}` : `${difference}`, above: category.status === 'above' };
}

/** The difference with its unit: "+15 pts", "-1 pt", "0 pts". */
export function differenceLabel(category: BenchmarkCategory): string {
	return `${categoryDifference(category).text} ${nounFor(category.your_value - category.average_value, 'pt')}`;
}

/** A count in the user's number format. */
export function formatCount(count: number, locale?: string): string {
	return count.toLocaleString(locale);
}

/** A bar position, kept inside the bar. */
export function barPercent(value: number): number {
	return Math.min(100, Math.max(0, value));
}
