// The game on the page: finds the overlay's canvas, runs the frame loop, feeds it the keys and
// takes everything away again on destroy.

import { CANVAS_ID, OVERLAY_ID, type RorAroGameApi } from '../contract';
import { openAudio, SoundPlayer, type AudioOutConstructor } from './audio';
import { SCREEN_HEIGHT, SCREEN_WIDTH } from './data';
import { drawGame } from './draw/screens';
import { updateGame } from './game';
import { actionOf, Keyboard } from './input';
import type { Random } from './random';
import { createGame, type Game } from './state';

export const MAX_FRAME_SECONDS = 0.05;
const SHAKE_PIXELS = 2;

/** What the game needs of the page's window. */
export interface GameWindow {
	readonly document: { getElementById(id: string): HTMLElement | null; createElement(tag: 'canvas'): HTMLCanvasElement };
	readonly innerWidth: number;
	readonly innerHeight: number;
	readonly console: { error(...data: unknown[]): void };
	readonly AudioContext?: AudioOutConstructor;
	addEventListener(type: string, listener: (event: Event) => void, capture?: boolean): void;
	removeEventListener(type: string, listener: (event: Event) => void, capture?: boolean): void;
	requestAnimationFrame(callback: (time: number) => void): number;
	cancelAnimationFrame(handle: number): void;
}

/** The largest size of the game's aspect that fits the window, in whole pixels. */
export function fittedSize(width: number, height: number): { width: number; height: number } {
	const scale = Math.max(0, Math.min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
	return { width: Math.max(1, Math.floor(SCREEN_WIDTH * scale)), height: Math.max(1, Math.floor(SCREEN_HEIGHT * scale)) };
}

/** The visible canvas and the off-screen one the game draws into. */
interface Surfaces {
	canvas: HTMLCanvasElement;
	screen: CanvasRenderingContext2D;
	offscreen: HTMLCanvasElement;
	buffer: CanvasRenderingContext2D;
}

interface Session {
	stop(): void;
	onClose: () => void;
}

/** Seconds since the last frame, at most 50 ms so that a stalled page does not skip the game ahead. */
export function frameSeconds(previous: number | undefined, now: number): number {
	if (previous === undefined) return 0;
	return Math.min(MAX_FRAME_SECONDS, Math.max(0, (now - previous) / 1000));
}

/** `newGame` is where every start begins; tests hand in a game already on a later screen. */
export function createRorAroGame(host: GameWindow, random: Random, newGame: (random: Random) => Game = createGame): RorAroGameApi {
	let session: Session | undefined;

	function destroy(): void {
		if (!session) return;
		const ending = session;
		session = undefined;
		ending.stop();
		ending.onClose();
	}

	function init(onClose: () => void): void {
		if (session) return;
		const overlay = host.document.getElementById(OVERLAY_ID);
		const canvas = host.document.getElementById(CANVAS_ID) as HTMLCanvasElement | null;
		const screen = canvas?.getContext?.('2d');
		const offscreen = host.document.createElement('canvas');
		offscreen.width = SCREEN_WIDTH;
		offscreen.height = SCREEN_HEIGHT;
		const buffer = offscreen.getContext('2d');
		if (!overlay || !canvas || !screen || !buffer) {
			host.console.error('RorAro: overlay or canvas not found');
			onClose();
			return;
		}
		session = { onClose, stop: run(host, newGame(random), random, { canvas, screen, offscreen, buffer }, destroy) };
	}

	return { init, destroy };
}

/** Starts the game on the canvas; answers the function that stops it and leaves nothing behind. */
function run(host: GameWindow, game: Game, random: Random, surfaces: Surfaces, close: () => void): () => void {
	const { canvas, screen, offscreen, buffer } = surfaces;
	buffer.imageSmoothingEnabled = false;
	const keyboard = new Keyboard();
	const sound = new SoundPlayer(openAudio(host.AudioContext));
	let last: number | undefined;
	let frame = 0;

	const fit = () => {
		const size = fittedSize(host.innerWidth, host.innerHeight);
		canvas.width = size.width;
		canvas.height = size.height;
		canvas.style.width = `${size.width}px`;
		canvas.style.height = `${size.height}px`;
		// Resizing a canvas resets its context, smoothing included.
		screen.imageSmoothingEnabled = false;
	};

	// While the game runs it alone sees the keys: the page's own shortcuts must not fire under it.
	const onKeyDown = (event: Event) => {
		const key = (event as KeyboardEvent).key;
		event.stopImmediatePropagation();
		if (key === 'Escape') {
			event.preventDefault();
			return close();
		}
		if (!actionOf(key)) return;
		event.preventDefault();
		keyboard.keyDown(key);
		sound.wake();
	};
	const onKeyUp = (event: Event) => {
		event.stopImmediatePropagation();
		keyboard.keyUp((event as KeyboardEvent).key);
	};

	const present = () => {
		const shaking = (game.battle?.shake ?? 0) > 0;
		const scale = canvas.width / SCREEN_WIDTH;
		const offset = () => (shaking ? Math.round((random() * 2 - 1) * SHAKE_PIXELS * scale) : 0);
		screen.fillStyle = '#000000';
		screen.fillRect(0, 0, canvas.width, canvas.height);
		screen.drawImage(offscreen, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, offset(), offset(), canvas.width, canvas.height);
	};

	const tick = (time: number) => {
		const dt = frameSeconds(last, time);
		last = time;
		updateGame(game, keyboard.input, dt);
		for (const name of game.sounds.splice(0)) sound.play(name);
		if (game.closeRequested) return close();
		drawGame(buffer, game);
		present();
		keyboard.endFrame();
		frame = host.requestAnimationFrame(tick);
	};

	fit();
	host.addEventListener('resize', fit);
	host.addEventListener('keydown', onKeyDown, true);
	host.addEventListener('keyup', onKeyUp, true);
	frame = host.requestAnimationFrame(tick);
	sound.play('start');

	return () => {
		host.cancelAnimationFrame(frame);
		host.removeEventListener('resize', fit);
		host.removeEventListener('keydown', onKeyDown, true);
		host.removeEventListener('keyup', onKeyUp, true);
		sound.close();
	};
}
