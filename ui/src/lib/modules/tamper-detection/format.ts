/** How the tamper-detection page shows records: badge colours, icons and times. */
import { configured, NEVER_RUN } from '$lib/utils/sources';
import type { IntegrityCheck } from './api';

const STATUS_COLOURS: Record<string, string> = {
	Valid: 'bg-green-600',
	Enabled: 'bg-green-600',
	Modified: 'bg-red-600',
	Missing: 'bg-red-600',
	Compromised: 'bg-red-600',
	AccessDenied: 'bg-yellow-600',
	Unknown: 'bg-gray-600',
	Disabled: 'bg-gray-600',
	Active: 'bg-blue-600',
	Learning: 'bg-purple-600',
	Alert: 'bg-orange-600'
};

const SEVERITY_COLOURS: Record<string, string> = {
	Low: 'bg-green-600',
	Medium: 'bg-yellow-600',
	High: 'bg-orange-600',
	Critical: 'bg-red-600'
};

const CHECK_ICONS: Record<string, string> = {
	FileHash: '📄',
	DirectoryHash: '📁',
	RegistryKey: '🔑',
	SystemFile: '⚙️',
	CriticalProcess: '🔧'
};

const DETECTOR_ICONS: Record<string, string> = {
	FileSystemActivity: '💾',
	NetworkTraffic: '🌐',
	ProcessBehavior: '⚙️',
	SystemLoad: '📊',
	MemoryUsage: '🧠',
	LoginAttempts: '🔐'
};

export const statusColour = (status: string) => STATUS_COLOURS[status] ?? 'bg-gray-600';
export const severityColour = (severity: string) => SEVERITY_COLOURS[severity] ?? 'bg-gray-600';
export const checkIcon = (type: string) => CHECK_ICONS[type] ?? '❓';
export const detectorIcon = (type: string) => DETECTOR_ICONS[type] ?? '❓';

export const localDateTime = (instant: string) => new Date(instant).toLocaleString();
export const localDate = (instant: string) => new Date(instant).toLocaleDateString();
export const localTime = (instant: string) => new Date(instant).toLocaleTimeString();

/** The first 16 characters of a hash, then "..." (only "..." while there is none). */
export const shortHash = (hash: string) => `${hash.slice(0, 16)}...`;

/** A time something last happened, or "Never" when it has not happened yet. */
export const lastTime = (instant: string | null) => (instant ? localDateTime(instant) : NEVER_RUN);

/** A check's interval is a setting: nothing runs checks on a schedule. */
export const intervalText = (seconds: number) => configured(`${Math.floor(seconds / 60)} minutes`);

/** What a run answered, said as "Baseline taken now" when the check had no reference before it. */
export function runOutcome(status: string, before: IntegrityCheck | undefined, after: IntegrityCheck | undefined): string {
	const tookBaseline = status === 'Valid' && before?.expected_hash === '' && !!after?.expected_hash;
	return tookBaseline ? BASELINE_TAKEN_NOW : status;
}
export const BASELINE_TAKEN_NOW = 'Baseline taken now';

/** The capture's message: which targets it could not read, and why. */
export function captureOutcome(checks: IntegrityCheck[]): string {
	const reasons = checks.filter((c) => c.enabled && c.read_failure).map((c) => c.read_failure);
	return reasons.length === 0
		? 'System baseline captured successfully'
		: `System baseline captured, but not for every target: ${reasons.join('; ')}`;
}

/** Why an enabled check has no reference yet, one line each. */
export function missingBaselines(checks: IntegrityCheck[]): string[] {
	return checks
		.filter((c) => c.enabled && !c.expected_hash)
		.map((c) => `No baseline for ${c.target_path}${c.read_failure ? ` (${c.read_failure})` : ''}`);
}
