/** How the plugins page words and marks a plugin record. */
import type { Plugin } from './api';

/** Permission badges a card shows before "+<n> more". */
export const CARD_PERMISSIONS = 3;

export const CATALOGUE_NOTE =
	'Plugins here are catalogue records: Halvorix Suite runs no plugin code and contacts no plugin service. Changes last until the program closes.';
export const SAMPLE_NOTE = 'Fixed sample figures: no plugin code runs, so nothing is measured.';

/** `file_system_read` as "File System Read". */
export function permissionLabel(permission: string): string {
	return permission
		.split('_')
		.map((word) => word.charAt(0).toUpperCase() + word.slice(1))
		.join(' ');
}

const STATUS_LABELS: Record<string, string> = { active: 'Active', inactive: 'Inactive', error: 'Error' };

export function statusLabel(status: string): string {
	return STATUS_LABELS[status] ?? status;
}

export function statusTone(status: string): string {
	if (status === 'active') return 'bg-green-500/15 text-green-800 dark:text-green-400';
	if (status === 'error') return 'bg-red-500/15 text-red-800 dark:text-red-400';
	return 'bg-muted text-muted-foreground';
}

/** The first permissions a card shows, and how many it leaves to "+<n> more". */
export function cardPermissions(permissions: string[]): { shown: string[]; more: number } {
	return { shown: permissions.slice(0, CARD_PERMISSIONS), more: Math.max(0, permissions.length - CARD_PERMISSIONS) };
}

export function pluginCounts(plugins: Plugin[]): { installed: number; active: number; inactive: number } {
	const active = plugins.filter((plugin) => plugin.enabled).length;
	return { installed: plugins.length, active, inactive: plugins.length - active };
}

/**
 * The homepage as a link target, or null. A manifest is outside input and a page link can run script
 * in the web view, so only an absolute http(s) address with a host is linked.
 */
export function webHomepage(homepage: string | null): string | null {
	if (!homepage) return null;
	let url: URL;
	try {
		url = new URL(homepage);
	} catch {
		return null;
	}
	if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
	return url.hostname ? url.href : null;
}

/** The average response time to the nearest whole millisecond. */
export function responseText(ms: number): string {
	return `${Math.round(ms)}ms`;
}
