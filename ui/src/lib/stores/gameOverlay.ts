import { writable } from 'svelte/store';

function createGameOverlayStore() {
	const { subscribe, set } = writable(false);
	return {
		subscribe,
		open: () => set(true),
		close: () => set(false)
	};
}

/** true while the game overlay is open. */
export const gameOverlayStore = createGameOverlayStore();
