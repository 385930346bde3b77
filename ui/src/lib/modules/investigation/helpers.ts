/** What the investigation page shows of a dossier: counts, tables of labels and colours, and times. */
import type { DossierFinding } from './api';

/** The largest image the back end takes (decoded), checked before the file is read. */
export const MAX_IMAGE_BYTES = 5 * 1024 * 1024;

export function tooLargeText(size: number): string {
	return `Image too large: ${size} bytes; the limit is ${MAX_IMAGE_BYTES} bytes (5 MiB)`;
}

export interface SeverityCounts {
	critical: number;
	high: number;
	medium: number;
}

/** Findings whose severity is exactly "critical", "high" or "medium". */
export function severityCounts(findings: readonly DossierFinding[] | undefined): SeverityCounts {
	const counts = { critical: 0, high: 0, medium: 0 };
	for (const { severity } of findings ?? []) {
		if (severity === 'critical' || severity === 'high' || severity === 'medium') counts[severity] += 1;
	}
	return counts;
}

export type CategoryKey = 'network' | 'process' | 'credential' | 'malware' | 'config' | 'anomaly' | 'info';

export interface CategoryDisplay {
	key: CategoryKey;
	label: string;
	colour: string;
}

const CATEGORIES: Record<CategoryKey, CategoryDisplay> = {
	network: { key: 'network', label: 'Network', colour: 'blue' },
	process: { key: 'process', label: 'Process', colour: 'emerald' },
	credential: { key: 'credential', label: 'Credential', colour: 'red' },
	malware: { key: 'malware', label: 'Malware', colour: 'rose' },
	config: { key: 'config', label: 'Config', colour: 'yellow' },
	anomaly: { key: 'anomaly', label: 'Anomaly', colour: 'orange' },
	info: { key: 'info', label: 'Info', colour: 'grey' }
};

/** The category's row; any value outside the table uses the "info" row. */
export function categoryDisplay(category: string): CategoryDisplay {
	return Object.hasOwn(CATEGORIES, category) ? CATEGORIES[category as CategoryKey] : CATEGORIES.info;
}

const SEVERITY_COLOURS: Record<string, string> = {
	critical: 'red',
	high: 'orange',
	medium: 'yellow',
	low: 'blue',
	info: 'grey'
};

export function severityColour(severity: string): string {
	return Object.hasOwn(SEVERITY_COLOURS, severity) ? SEVERITY_COLOURS[severity] : SEVERITY_COLOURS.info;
}

/** The confidence bar's colour: red above 0.8, yellow above 0.5, blue otherwise. */
export function confidenceColour(confidence: number): 'red' | 'yellow' | 'blue' {
	if (confidence > 0.8) return 'red';
	if (confidence > 0.5) return 'yellow';
	return 'blue';
}

export function confidencePercent(confidence: number): number {
	return Math.round(confidence * 100);
}

export type RiskTone = 'critical' | 'high' | 'calm';

export function riskTone(risk: string): RiskTone {
	if (risk.startsWith('CRITICAL')) return 'critical';
	if (risk.startsWith('HIGH')) return 'high';
	return 'calm';
}

/** The risk assessment's level before " — " and its words after (empty without the separator). */
export function riskSplit(risk: string): { level: string; words: string } {
	const at = risk.indexOf(' — ');
	return at < 0 ? { level: risk, words: '' } : { level: risk.slice(0, at), words: risk.slice(at + 3) };
}

/** Seconds as m:ss. */
export function clock(seconds: number): string {
	const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
	return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The second line of the progress view for a stage. */
export function stageDetail(stage: string): string {
	if (stage === 'analyzing') return 'Pixtral is examining every pixel for security-relevant evidence';
	if (stage === 'narrating') return 'Mistral Large is composing your intelligence briefing';
	return 'Preparing forensic analysis pipeline';
}

/** The Base64 part of a data URL (the whole text without a comma). */
export function dataUrlPayload(dataUrl: string): string {
	const comma = dataUrl.indexOf(',');
	return comma < 0 ? dataUrl : dataUrl.slice(comma + 1);
}
