import { writable } from 'svelte/store';
import { getModuleStatus, toggleModule, type ModuleState, type ModuleStatus } from './api';
import { cachedRequest, invalidate } from './cache';

const KEY = 'module_statuses';

function createModuleStatusStore() {
	const { subscribe, set, update } = writable<ModuleStatus[]>([]);

	return {
		subscribe,
		async fetch(): Promise<ModuleStatus[]> {
			try {
				const statuses = await cachedRequest(KEY, getModuleStatus);
				set(statuses);
				return statuses;
			} catch (error) {
				console.error('Failed to fetch module statuses:', error);
				return [];
			}
		},
		async toggle(name: string, enabled: boolean): Promise<boolean> {
			try {
				await toggleModule(name, enabled);
			} catch (error) {
				console.error('Failed to toggle module:', error);
				return false;
			}
			const status: ModuleState = enabled ? 'active' : 'inactive';
			update((statuses) => statuses.map((m) => (m.name === name ? { ...m, enabled, status } : m)));
			// A switch changes the score as well as the list.
			invalidate(KEY, 'security_score');
			return true;
		},
		updateStatus(name: string, status: ModuleState): void {
			update((statuses) => statuses.map((m) => (m.name === name ? { ...m, status } : m)));
		}
	};
}

export const moduleStatusStore = createModuleStatusStore();
