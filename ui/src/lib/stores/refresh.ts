import { activityStore } from './activity';
import { moduleStatusStore } from './moduleStatus';
import { securityScoreStore } from './securityScore';
import { threatAlertStore } from './threatAlerts';

export const REFRESH_GUARD_MS = 1000;

let lastStart: number | null = null;

/** Refreshes the four shared stores side by side; repeated triggers within a second collapse into one. */
export async function refreshAll(): Promise<void> {
	const now = Date.now();
	if (lastStart !== null && now - lastStart < REFRESH_GUARD_MS) return;
	lastStart = now;
	await fetchSharedStores();
}

/** The four store fetches side by side, through the request cache and without the one-second guard. */
export async function fetchSharedStores(): Promise<void> {
	await Promise.all([
		securityScoreStore.fetch(),
		activityStore.fetch(10),
		threatAlertStore.fetch(),
		moduleStatusStore.fetch()
	]);
}
