// What the page's overlay and the game script /roraro.js agree on.

export const OVERLAY_ID = 'kitty-game-overlay';
export const CANVAS_ID = 'kitty-game-canvas';

export interface RorAroGameApi {
	init(onClose: () => void): void;
	destroy(): void;
}

declare global {
	interface Window {
		RorAroGame?: RorAroGameApi;
	}
}
