/** How the tamper-detection page shows records: badge tones, icons and times. */
import CircleHelp from '@lucide/svelte/icons/circle-help';
import Cog from '@lucide/svelte/icons/cog';
import Cpu from '@lucide/svelte/icons/cpu';
import File from '@lucide/svelte/icons/file';
import Folder from '@lucide/svelte/icons/folder';
import Gauge from '@lucide/svelte/icons/gauge';
import Globe from '@lucide/svelte/icons/globe';
import HardDrive from '@lucide/svelte/icons/hard-drive';
import KeyRound from '@lucide/svelte/icons/key-round';
import LogIn from '@lucide/svelte/icons/log-in';
import MemoryStick from '@lucide/svelte/icons/memory-stick';
import Wrench from '@lucide/svelte/icons/wrench';
import { toneOf, type Tone } from '$lib/utils/badgeTones';
export { severityTone } from '$lib/utils/badgeTones';
import { configured, NEVER_RUN } from '$lib/utils/sources';

type Icon = typeof File;
import type { IntegrityCheck } from './api';

const STATUS_TONES: Record<string, Tone> = {
	Valid: 'good',
	Enabled: 'good',
	Modified: 'bad',
	Missing: 'bad',
	Compromised: 'bad',
	AccessDenied: 'warn',
	Unknown: 'neutral',
	Disabled: 'neutral',
	Active: 'info',
	Learning: 'learning',
	Alert: 'alert'
};

const CHECK_ICONS: Record<string, Icon> = {
	FileHash: File,
	DirectoryHash: Folder,
	RegistryKey: KeyRound,
	SystemFile: Cog,
	CriticalProcess: Wrench
};

const DETECTOR_ICONS: Record<string, Icon> = {
	FileSystemActivity: HardDrive,
	NetworkTraffic: Globe,
	ProcessBehavior: Cpu,
	SystemLoad: Gauge,
	MemoryUsage: MemoryStick,
	LoginAttempts: LogIn
};

export const statusTone = (status: string): Tone => toneOf(STATUS_TONES, status);
export const checkIcon = (type: string): Icon => CHECK_ICONS[type] ?? CircleHelp;
export const detectorIcon = (type: string): Icon => DETECTOR_ICONS[type] ?? CircleHelp;

/** Why the actions the back end has no command for are offered disabled. */
export const UNAVAILABLE = {
	addCheck: 'Not available: the integrity checks are built in; new ones cannot be added',
	switchCheck: 'Not available: the built-in integrity checks cannot be switched on or off',
	switchDetector: 'Not available: the built-in anomaly detectors cannot be switched on or off',
	saveSettings: 'Not available: these settings cannot be changed'
} as const;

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
