/** How the security-hardening page writes events, badges and regions. */
import { formatBytes } from '$lib/utils/bytes';
import type { ProtectedRegion } from './api';

const EVENT_ICONS: Record<string, string> = {
	MemoryViolation: '🧠',
	LogTampering: '📝',
	RateLimitExceeded: '⏱️',
	SuspiciousActivity: '🚨',
	SecurityConfigChange: '⚙️',
	HardeningViolation: '🛡️'
};

export function eventIcon(eventType: string): string {
	return EVENT_ICONS[eventType] ?? '❓';
}

const SEVERITY_CLASSES: Record<string, string> = {
	Low: 'bg-green-500/20 text-green-500',
	Medium: 'bg-yellow-500/20 text-yellow-500',
	High: 'bg-orange-500/20 text-orange-500',
	Critical: 'bg-red-500/20 text-red-500'
};

export function severityClass(severity: string): string {
	return SEVERITY_CLASSES[severity] ?? 'bg-gray-500/20 text-gray-400';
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
