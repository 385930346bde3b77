import { countLabel } from './wording';

function ago(count: number, unit: string): string {
	return `${countLabel(count, unit)} ago`;
}

/** "Just now", "5 minutes ago", "1 hour ago", "6 days ago", then the date in the user's locale format. */
export function formatRelativeTime(instant: string | number | Date, now: number = Date.now()): string {
	const date = instant instanceof Date ? instant : new Date(instant);
	const seconds = Math.floor((now - date.getTime()) / 1000);
	if (seconds < 60) return 'Just now';
	const minutes = Math.floor(seconds / 60);
	if (minutes < 60) return ago(minutes, 'minute');
	const hours = Math.floor(minutes / 60);
	if (hours < 24) return ago(hours, 'hour');
	const days = Math.floor(hours / 24);
	if (days < 7) return ago(days, 'day');
	return date.toLocaleDateString();
}
