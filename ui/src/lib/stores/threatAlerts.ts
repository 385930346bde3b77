import { writable } from 'svelte/store';
import { getThreatAlerts, type ThreatAlert } from './api';
import { cachedRequest, invalidate } from './cache';

const KEY = 'threat_alerts';

function createThreatAlertStore() {
	const { subscribe, set, update } = writable<ThreatAlert[]>([]);

	return {
		subscribe,
		async fetch(): Promise<ThreatAlert[]> {
			try {
				const alerts = await cachedRequest(KEY, getThreatAlerts);
				set(alerts);
				return alerts;
			} catch (error) {
				console.error('Failed to fetch threat alerts:', error);
				return [];
			}
		},
		add(alert: ThreatAlert): void {
			update((alerts) => [alert, ...alerts]);
			invalidate(KEY);
		},
		resolve(id: string): void {
			update((alerts) => alerts.map((alert) => (alert.id === id ? { ...alert, resolved: true } : alert)));
			invalidate(KEY);
		},
		remove(id: string): void {
			update((alerts) => alerts.filter((alert) => alert.id !== id));
			invalidate(KEY);
		},
		clear(): void {
			set([]);
		}
	};
}

export const threatAlertStore = createThreatAlertStore();
