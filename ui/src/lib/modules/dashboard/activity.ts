/** Icons and badge styles of the recent-activity list. */
import type { Component } from 'svelte';
import Bug from '@lucide/svelte/icons/bug';
import Download from '@lucide/svelte/icons/download';
import Flame from '@lucide/svelte/icons/flame';
import Info from '@lucide/svelte/icons/info';
import Lock from '@lucide/svelte/icons/lock';
import Settings from '@lucide/svelte/icons/settings';
import Shield from '@lucide/svelte/icons/shield';
import TriangleAlert from '@lucide/svelte/icons/triangle-exclamation-point';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Icon = Component<any>;

const ACTIVITY_ICONS: Record<string, Icon> = {
	scan_started: Shield,
	scan_completed: Shield,
	threat_detected: TriangleAlert,
	threat_quarantined: TriangleAlert,
	firewall_blocked: Flame,
	file_encrypted: Lock,
	file_decrypted: Lock,
	vulnerability_found: Bug,
	system_update: Download,
	settings_changed: Settings
};

export function activityIcon(eventType: string): Icon {
	return ACTIVITY_ICONS[eventType] ?? Info;
}

export type BadgeKind = 'danger' | 'warning' | 'success' | 'info';

export function severityBadge(severity: string): BadgeKind {
	if (severity === 'critical' || severity === 'high') return 'danger';
	if (severity === 'medium') return 'warning';
	if (severity === 'low') return 'success';
	return 'info';
}

export const BADGE_CLASSES: Record<BadgeKind, string> = {
	danger: 'bg-red-500/15 text-red-800 dark:text-red-400 border-red-500/30',
	warning: 'bg-yellow-500/15 text-yellow-800 dark:text-yellow-400 border-yellow-500/30',
	success: 'bg-green-500/15 text-green-800 dark:text-green-400 border-green-500/30',
	info: 'bg-sky-500/15 text-sky-800 dark:text-sky-400 border-sky-500/30'
};
