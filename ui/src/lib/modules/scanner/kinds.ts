/** The scan kinds the scanner page offers, and the names the page and the widget give a scan. */
import type { ColourToken } from '$lib/modules/catalogue';

export type ScanMode = 'basic' | 'advanced';

export const SCAN_MODES: readonly { mode: ScanMode; label: string }[] = [
	{ mode: 'basic', label: 'Basic Scan' },
	{ mode: 'advanced', label: 'Advanced Scan' }
];
export type BasicScanType = 'quick' | 'full' | 'custom';
export type AdvancedScanType = 'memory' | 'behavioral' | 'yara' | 'comprehensive';

export interface ScanKind {
	mode: ScanMode;
	id: BasicScanType | AdvancedScanType;
	name: string;
	description: string;
	duration: string;
	/** Only the advanced kinds colour their icon. */
	colour?: ColourToken;
}

export const SCAN_KINDS: readonly ScanKind[] = [
	{ mode: 'basic', id: 'quick', name: 'Quick Scan', description: 'Scan common threat locations', duration: '~5 min' },
	{ mode: 'basic', id: 'full', name: 'Full Scan', description: 'Comprehensive system scan', duration: '~30 min' },
	{ mode: 'basic', id: 'custom', name: 'Custom Scan', description: 'Scan selected locations', duration: 'Varies' },
	{ mode: 'advanced', id: 'memory', name: 'Memory Forensics', description: 'Scan process memory for malware signatures', duration: '~10 min', colour: 'cyber-blue' },
	{ mode: 'advanced', id: 'behavioral', name: 'Behavioral Analysis', description: 'Analyze process behavior patterns', duration: '~15 min', colour: 'cyber-purple' },
	{ mode: 'advanced', id: 'yara', name: 'YARA Rule Scan', description: 'Scan files with custom YARA rules', duration: '~20 min', colour: 'cyber-green' },
	{ mode: 'advanced', id: 'comprehensive', name: 'Comprehensive Scan', description: 'Complete advanced security analysis', duration: '~45 min', colour: 'cyber-red' }
];

export function kindsOf(mode: ScanMode): ScanKind[] {
	return SCAN_KINDS.filter((kind) => kind.mode === mode);
}

export interface ScanChoice {
	scanMode: string;
	scanType: string;
	advancedScanType: string;
}

function modeOf(choice: ScanChoice): ScanMode {
	return choice.scanMode === 'advanced' ? 'advanced' : 'basic';
}

function chosenId(choice: ScanChoice): string {
	return choice.scanMode === 'advanced' ? choice.advancedScanType : choice.scanType;
}

/** The page's name for the chosen scan (its Start button and progress line). */
export function selectedScanName(choice: ScanChoice): string {
	const mode = modeOf(choice);
	const kind = kindsOf(mode).find((k) => k.id === chosenId(choice));
	return kind?.name ?? (mode === 'advanced' ? 'Advanced Scan' : 'Quick Scan');
}

// The widget names the YARA scan more briefly than the page does.
const WIDGET_LABELS: Record<ScanMode, Map<string, string>> = {
	basic: new Map([
		['quick', 'Quick Scan'],
		['full', 'Full Scan'],
		['custom', 'Custom Scan']
	]),
	advanced: new Map([
		['memory', 'Memory Forensics'],
		['behavioral', 'Behavioral Analysis'],
		['yara', 'YARA Scan'],
		['comprehensive', 'Comprehensive Scan']
	])
};

export function widgetLabel(choice: ScanChoice): string {
	const mode = modeOf(choice);
	return WIDGET_LABELS[mode].get(chosenId(choice)) ?? (mode === 'advanced' ? 'Advanced Scan' : 'Scan');
}
