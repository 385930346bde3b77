/** The threat-alert card's confidence filter and the texts it derives from an alert. */
import type { ThreatAlert, ThreatSeverity } from '$lib/stores/api';
import { countLabel } from '$lib/utils/wording';

export const DEFAULT_MIN_CONFIDENCE = 0.5;

type Confident = Pick<ThreatAlert, 'confidence'>;

function hasConfidence(alert: Confident): boolean {
	return typeof alert.confidence === 'number';
}

/** An alert without a confidence counts as certain. */
export function confidenceOf(alert: Confident): number {
	return hasConfidence(alert) ? alert.confidence : 1;
}

export interface AlertView {
	shown: ThreatAlert[];
	hidden: number;
}

export function filterAlerts(alerts: readonly ThreatAlert[], minConfidence: number): AlertView {
	const unresolved = alerts.filter((alert) => !alert.resolved);
	const shown = unresolved.filter((alert) => confidenceOf(alert) >= minConfidence);
	return { shown, hidden: unresolved.length - shown.length };
}

export function hiddenLine(hidden: number): string {
	return `${countLabel(hidden, 'low-confidence alert')} hidden`;
}

export function percent(fraction: number): string {
	return `${Math.round(fraction * 100)}%`;
}

export function confidenceLevel(confidence: number): 'High' | 'Medium' | 'Low' {
	if (confidence >= 0.9) return 'High';
	if (confidence >= 0.7) return 'Medium';
	return 'Low';
}

/** "•", the level and the percentage, or nothing for an alert without a confidence. */
export function confidenceText(alert: Confident): string | null {
	if (!hasConfidence(alert)) return null;
	return `${confidenceLevel(alert.confidence)} (${percent(alert.confidence)})`;
}

export const SEVERITY_TINTS: Record<ThreatSeverity, string> = {
	critical: 'border-red-500/40 bg-red-500/10',
	high: 'border-orange-500/40 bg-orange-500/10',
	medium: 'border-yellow-500/40 bg-yellow-500/10',
	low: 'border-green-500/40 bg-green-500/10'
};
