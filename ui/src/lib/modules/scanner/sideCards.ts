/** The three cards beside the scanner card, all describing the latest scan the page knows of. */
import type { ScanSession } from './api';
import { formatRelativeTime } from '$lib/utils/time';
import { countText } from './format';
import { kindsOf } from './kinds';
import { countLabel } from '$lib/utils/wording';

export interface SideCard {
	key: 'last-scan' | 'total-scanned' | 'threats-blocked';
	title: string;
	value: string;
	note: string;
}

const ENDED = new Set(['completed', 'stopped']);

/** The page's name for a basic scan type; the back end may name kinds the page does not offer. */
export function scanKindName(scanType: string): string {
	return kindsOf('basic').find((kind) => kind.id === scanType)?.name ?? 'Scan';
}

function threatsText(count: number): string {
	if (count === 0) return 'No threats found';
	return `${countLabel(count, 'threat')} found`;
}

function endedAt(completedAt: string | null, now: number): string {
	const time = completedAt ? Date.parse(completedAt) : Number.NaN;
	return Number.isNaN(time) ? '--' : formatRelativeTime(time, now);
}

function lastScanCard(scan: ScanSession, now: number): Pick<SideCard, 'value' | 'note'> {
	const kind = scanKindName(scan.scan_type);
	const found = threatsText(scan.threats.length);
	if (!ENDED.has(scan.status)) return { value: 'In progress', note: `${kind} - ${found} so far` };
	// A stopped scan did not look at everything, so "No threats found" alone would overstate it.
	const name = scan.status === 'stopped' ? `${kind} (stopped)` : kind;
	return { value: endedAt(scan.completed_at, now), note: `${name} - ${found}` };
}

export function sideCards(scan: ScanSession | null, now: number = Date.now()): SideCard[] {
	const last = scan ? lastScanCard(scan, now) : { value: 'Never', note: 'No scan has run yet' };
	const quarantined = scan?.threats.filter((threat) => threat.status === 'quarantined').length ?? 0;
	return [
		{ key: 'last-scan', title: 'Last Scan', ...last },
		{ key: 'total-scanned', title: 'Total Scanned', value: countText(scan?.scanned_files), note: 'Files scanned in the last scan' },
		{ key: 'threats-blocked', title: 'Threats Blocked', value: countText(quarantined), note: 'Quarantined from the last scan' }
	];
}
