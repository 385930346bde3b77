import { writable } from 'svelte/store';
import { getSecurityScore, type SecurityScore } from './api';
import { cachedRequest, invalidate, seedCache } from './cache';

const KEY = 'security_score';

function createSecurityScoreStore() {
	const { subscribe, set } = writable<SecurityScore | null>(null);

	return {
		subscribe,
		async fetch(): Promise<SecurityScore | null> {
			try {
				const score = await cachedRequest(KEY, getSecurityScore);
				set(score);
				return score;
			} catch (error) {
				console.error('Failed to fetch security score:', error);
				return null;
			}
		},
		/** Bypasses the cache (after an action that changes the score) and re-seeds it with the answer. */
		async forceRefresh(): Promise<SecurityScore | null> {
			invalidate(KEY);
			try {
				const score = await getSecurityScore();
				set(score);
				seedCache(KEY, score);
				return score;
			} catch (error) {
				console.error('Failed to fetch security score:', error);
				return null;
			}
		},
		reset(): void {
			set(null);
		}
	};
}

export const securityScoreStore = createSecurityScoreStore();
