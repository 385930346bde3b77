/** How the security-hardening page writes events, badges and regions. */
import CircleQuestionMark from '@lucide/svelte/icons/circle-question-mark';
import MemoryStick from '@lucide/svelte/icons/memory-stick';
import ScrollText from '@lucide/svelte/icons/scroll-text';
import Settings from '@lucide/svelte/icons/settings';
import Shield from '@lucide/svelte/icons/shield';
import Siren from '@lucide/svelte/icons/siren';
import Timer from '@lucide/svelte/icons/timer';
import { formatBytes } from '$lib/utils/bytes';
import type { Tone } from '$lib/utils/tones';
import type { ProtectedRegion } from './api';

const EVENT_ICONS: Record<string, typeof Shield> = {
	MemoryViolation: MemoryStick,
	LogTampering: ScrollText,
	RateLimitExceeded: Timer,
	SuspiciousActivity: Siren,
	SecurityConfigChange: Settings,
	HardeningViolation: Shield
};

/** The icon of an event's type; a question mark for a type this page does not know. */
export function eventIcon(eventType: string): typeof Shield {
	return EVENT_ICONS[eventType] ?? CircleQuestionMark;
}

const SEVERITY_TONES: Record<string, Tone> = { Low: 'green', Medium: 'yellow', High: 'orange', Critical: 'red' };

export function severityTone(severity: string): Tone {
	return SEVERITY_TONES[severity] ?? 'grey';
}

/** An object with members is worth showing; anything else is not. */
export function detailsText(details: unknown): string | null {
	if (!details || typeof details !== 'object' || Object.keys(details).length === 0) return null;
	return JSON.stringify(details, null, 2);
}

export function regionProtectionText(region: ProtectedRegion): string {
	const { read, write, execute, guard } = region.protection;
	const access = [read && 'R', write && 'W'].filter(Boolean).join('/') || 'No Access';
	return [access, execute ? 'Exec' : 'No Exec', ...(guard ? ['Guard'] : [])].join(', ');
}

export function regionSizeText(region: ProtectedRegion): string {
	return formatBytes(region.size);
}

/** "5 min" for 300 s; seconds when not whole minutes. */
export function cooldownText(seconds: number): string {
	return seconds % 60 === 0 ? `${seconds / 60} min` : `${seconds} s`;
}
