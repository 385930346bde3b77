// Helpers for the game's tests: a scripted random source, key presses and stepped time.

import { updateGame } from './game';
import { NO_INPUT, type Action, type Direction, type Input } from './input';
import type { Random } from './random';
import { createGame, goTo, type Game } from './state';

/**
 * Answers `values` in order, then `rest` for ever; without `rest` a draw past the script fails
 * the test, so that a rule drawing more numbers than it should is caught.
 */
export function scripted(values: number[], rest?: number): Random {
	const queue = [...values];
	return () => {
		const next = queue.shift() ?? rest;
		if (next === undefined) throw new Error('the random source was asked once too often');
		return next;
	};
}

export const pressing = (...actions: Action[]): Input => ({ held: new Set(actions), pressed: new Set(actions) });
export const holding = (...actions: Action[]): Input => ({ held: new Set(actions), pressed: new Set() });

export const FRAME = 0.05;

/** Runs the game for `seconds` in frames of 50 ms with `input` held (pressed on the first frame only). */
export function play(game: Game, seconds: number, input: Input = NO_INPUT): void {
	const frames = Math.round(seconds / FRAME);
	for (let i = 0; i < frames; i++) updateGame(game, i === 0 ? input : { held: input.held, pressed: new Set() }, FRAME);
}

/** One frame with `actions` newly pressed. */
export function tap(game: Game, ...actions: Action[]): void {
	updateGame(game, pressing(...actions), FRAME);
}

/** Holds `direction` until Kit has taken `steps` steps, then lets go and waits for the last one to end. */
export function walk(game: Game, direction: Direction, steps: number): void {
	let moved = 0;
	for (let frame = 0; moved < steps; frame++) {
		if (frame > steps * 10 + 10) throw new Error(`Kit is stuck at (${game.player.x}, ${game.player.y}) going ${direction}`);
		const before = `${game.player.x},${game.player.y}`;
		updateGame(game, holding(direction), FRAME);
		if (`${game.player.x},${game.player.y}` !== before) moved++;
	}
	while (game.walk) updateGame(game, NO_INPUT, FRAME);
}

/** A game on the map at the start values. */
export function onTheMap(random: Random): Game {
	const game = createGame(random);
	goTo(game, 'OVERWORLD');
	return game;
}
