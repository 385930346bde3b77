/** What the scanner page and the scan widget show for a given `scanStore` state. */
import { selectedScanName, widgetLabel } from './kinds';
import {
	barWidth,
	countText,
	estimateText,
	numberOr0,
	pageCurrentFile,
	percentText,
	widgetCurrentFile,
	yaraMatchCount
} from './format';
import type { ScanStoreState } from './store.svelte';
import { countLabel } from '$lib/utils/wording';

/** The scanner card shows progress only once a status is held; before the first poll it keeps the selection. */
export function showsProgress(s: ScanStoreState): boolean {
	return s.isScanning && s.scanStatus !== null;
}

export function startDisabled(s: ScanStoreState): boolean {
	return s.scanMode === 'basic' && s.scanType === 'custom' && s.customPaths.length === 0;
}

export function progressSummary(s: ScanStoreState) {
	const status = s.scanStatus;
	return {
		heading: `${selectedScanName(s)} in progress...`,
		currentFile: pageCurrentFile(status?.current_file),
		percent: percentText(status?.progress),
		barWidth: barWidth(status?.progress),
		files: countText(status?.scanned_files),
		threats: String(numberOr0(status?.threats_found)),
		remaining: estimateText(status?.estimated_time_remaining)
	};
}

export function widgetSummary(s: ScanStoreState) {
	const status = s.scanStatus;
	const threats = numberOr0(status?.threats_found);
	return {
		visible: s.isScanning,
		label: widgetLabel(s),
		percent: percentText(status?.progress),
		barWidth: barWidth(status?.progress),
		files: countLabel(numberOr0(status?.scanned_files), 'file'),
		threats,
		threatsText: threats > 0 ? countLabel(threats, 'threat') : 'No threats',
		currentFile: widgetCurrentFile(status?.current_file)
	};
}

/** The line under "Detected Threats": "1 threat found during the last scan". */
export function threatsFoundLine(count: number): string {
	return `${countLabel(count, 'threat')} found during the last scan`;
}

export function hasThreats(s: ScanStoreState): boolean {
	return (s.scanResults?.threats.length ?? 0) > 0;
}

/** The lines of the advanced summary, each only when its list is not empty. */
export function advancedSummaryLines(s: ScanStoreState): { label: string; value: string }[] {
	const lines = [
		{ label: 'Memory Scans', count: s.memoryResults.length, value: countLabel(s.memoryResults.length, 'process') },
		{ label: 'Behavioral Analysis', count: s.behavioralResults.length, value: countLabel(s.behavioralResults.length, 'process') },
		{ label: 'YARA Matches', count: s.yaraResults.length, value: countLabel(yaraMatchCount(s.yaraResults), 'match') }
	];
	return lines.filter((line) => line.count > 0).map(({ label, value }) => ({ label, value }));
}

/** Said in place of the score and risk label when an advanced scan examined nothing. */
export const NOTHING_SCANNED = 'Nothing scanned';
