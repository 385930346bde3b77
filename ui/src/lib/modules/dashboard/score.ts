/** Geometry and colours of the dashboard's score ring, its breakdown rows and its improvement hints. */
import type { Improvement, ScoreBreakdown, SecurityScore } from '$lib/stores/api';
import { countLabel } from '$lib/utils/wording';

export const RING_VIEW = 200;
export const RING_RADIUS = 80;
export const RING_STROKE = 12;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

const MAX_IMPROVEMENTS = 4;

export function scoreColour(score: number): string {
	if (score >= 80) return '#00ff88';
	if (score >= 60) return '#eab308';
	if (score >= 40) return '#ffaa00';
	return '#ff0044';
}

/** The stroke offset that leaves score/100 of the circle drawn. */
export function ringOffset(score: number): number {
	return RING_CIRCUMFERENCE * (1 - score / 100);
}

/** The card's glow: the ring colour at alpha 0x33, fading out at 70 %. */
export function ringGlow(colour: string): string {
	return `radial-gradient(circle, ${colour}33 0%, transparent 70%)`;
}

export interface RingView {
	score: number;
	grade: string;
	colour: string;
	offset: number;
}

export function ringView(record: SecurityScore | null): RingView {
	const score = record?.score ?? 0;
	return { score, grade: record?.grade ?? '--', colour: scoreColour(score), offset: ringOffset(score) };
}

export type Tone = 'green' | 'yellow' | 'red';

export interface BreakdownRow {
	label: string;
	value: number;
	tone: Tone;
}

function capitalise(name: string): string {
	return name.charAt(0).toUpperCase() + name.slice(1);
}

export function breakdownTone(value: number): Tone {
	if (value >= 80) return 'green';
	if (value >= 60) return 'yellow';
	return 'red';
}

export function breakdownRows(breakdown: ScoreBreakdown | null | undefined): BreakdownRow[] {
	if (!breakdown) return [];
	return Object.entries(breakdown).map(([name, value]) => ({
		label: capitalise(name),
		value,
		tone: breakdownTone(value)
	}));
}

export interface ImprovementHints {
	shown: Improvement[];
	/** Points of the shown improvements only. */
	points: number;
}

/** "+12 pts possible", "+1 pt possible". */
export function possibleLine(points: number): string {
	return `+${countLabel(points, 'pt')} possible`;
}

export function improvementHints(improvements: Improvement[] | null | undefined): ImprovementHints {
	const shown = (improvements ?? []).slice(0, MAX_IMPROVEMENTS);
	return { shown, points: shown.reduce((sum, item) => sum + item.points, 0) };
}

const CATEGORY_ROUTES: Record<string, string> = {
	firewall: '/firewall',
	antivirus: '/scanner',
	encryption: '/encryption',
	vulnerabilities: '/vulnerability'
};

/** Where a click on an improvement leads, or null when its action does nothing. */
export function improvementTarget(improvement: Pick<Improvement, 'action' | 'category'>): string | null {
	if (improvement.action === 'navigate') return CATEGORY_ROUTES[improvement.category] ?? '/';
	if (improvement.action === 'toggle_module') return '/hardening-wizard';
	return null;
}
