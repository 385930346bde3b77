import { tick } from 'svelte';
import { CANVAS_ID, OVERLAY_ID } from './contract';

export { CANVAS_ID, OVERLAY_ID, type RorAroGameApi } from './contract';

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Hands the freshly rendered overlay to the game loaded from /roraro.js. The waits give the overlay
 * time to be in the document and laid out before the game measures the window.
 */
export async function startGame(close: () => void, settle: () => Promise<void> = defaultSettle): Promise<boolean> {
	await settle();
	if (!document.getElementById(OVERLAY_ID) || !document.getElementById(CANVAS_ID)) {
		console.error('RorAro: DOM elements not found after mount');
		close();
		return false;
	}
	const game = window.RorAroGame;
	if (!game) {
		console.error('RorAro: window.RorAroGame not found. /roraro.js did not load.');
		close();
		return false;
	}
	game.init(close);
	return true;
}

async function defaultSettle(): Promise<void> {
	await tick();
	await tick();
	await delay(60);
}
