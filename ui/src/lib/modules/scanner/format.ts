/** How the scanner page and the scan widget write numbers, fallbacks and badge colours. */
import type { ThreatSeverity } from '$lib/stores/api';
import type { YaraMatch, YaraStringMatch } from './api';

export type Tone = 'red' | 'amber' | 'green' | 'outline';

/** A missing or non-numeric count or progress counts as 0. */
export function numberOr0(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function percentText(progress: unknown): string {
	return `${Math.round(numberOr0(progress))}%`;
}

/** Width of a progress bar, kept inside the bar whatever the back end reports. */
export function barWidth(progress: unknown): string {
	return `${Math.min(100, Math.max(0, numberOr0(progress)))}%`;
}

export function countText(value: unknown): string {
	return numberOr0(value).toLocaleString();
}

// The page and the widget differ on purpose: the page also treats an empty name as "nothing yet".
export function pageCurrentFile(file: string | null | undefined): string {
	return file || 'Preparing...';
}

export function widgetCurrentFile(file: string | null | undefined): string {
	return file ?? 'Scanning...';
}

export function estimateText(estimate: string | null | undefined): string {
	return estimate || '--';
}

export function severityTone(severity: ThreatSeverity | string): Tone {
	return severity === 'high' || severity === 'critical' ? 'red' : 'amber';
}

export function threatStatusTone(status: string): Tone {
	return status === 'quarantined' ? 'green' : 'outline';
}

export function scoreTone(score: number): Tone {
	if (score >= 80) return 'green';
	if (score >= 60) return 'amber';
	return 'red';
}

export function riskLevelTone(level: string): Tone {
	if (level.includes('HIGH')) return 'red';
	if (level.includes('MEDIUM')) return 'amber';
	return 'green';
}

export function confidenceText(confidence: number): string {
	return `${Math.round(confidence * 100)}%`;
}

export function yaraMatchCount(results: readonly YaraMatch[]): number {
	return results.reduce((total, rule) => total + rule.matches.length, 0);
}

export function offsetText(offset: number): string {
	return `Offset: 0x${offset.toString(16)}`;
}

export function yaraStringText(match: YaraStringMatch): string {
	return `String: ${match.string_identifier} = "${match.string_data}"`;
}

export const TONE_CLASSES: Record<Tone, string> = {
	red: 'border-transparent bg-red-500/15 text-red-700 dark:text-red-400',
	amber: 'border-transparent bg-amber-500/15 text-amber-700 dark:text-amber-400',
	green: 'border-transparent bg-emerald-500/15 text-emerald-700 dark:text-emerald-400',
	outline: 'border-border text-muted-foreground'
};
