import { writable } from 'svelte/store';
import { getRecentActivity, type RecentActivity } from './api';
import { cachedRequest, invalidate } from './cache';

const MAX_LOCAL_ENTRIES = 50;

function createActivityStore() {
	const { subscribe, set, update } = writable<RecentActivity[]>([]);

	return {
		subscribe,
		async fetch(limit?: number): Promise<RecentActivity[]> {
			const key = limit === undefined ? 'activities_all' : `activities_${limit}`;
			try {
				const entries = await cachedRequest(key, () => getRecentActivity(limit));
				set(entries);
				return entries;
			} catch (error) {
				console.error('Failed to fetch activities:', error);
				return [];
			}
		},
		add(entry: RecentActivity): void {
			update((entries) => [entry, ...entries].slice(0, MAX_LOCAL_ENTRIES));
			invalidate('activities_10', 'activities_all');
		},
		clear(): void {
			set([]);
		}
	};
}

export const activityStore = createActivityStore();
