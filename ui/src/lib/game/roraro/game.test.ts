// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createGame, updateGame } from './game';
import type { Action } from './input';
import { startPlayer } from './player';
import { FRAME, play, scripted, tap } from './testing';

describe('the screens', () => {
	it('starts at BOOT with the start values and shows the title after 1.8 s', () => {
		const game = createGame(scripted([]));
		expect(game.screen).toBe('BOOT');
		expect(game.player).toEqual(startPlayer());
		play(game, 1.75);
		expect(game.screen).toBe('BOOT');
		tap(game, 'confirm');
		expect(game.screen).toBe('TITLE');
	});

	it('ignores keys while booting', () => {
		const game = createGame(scripted([]));
		tap(game, 'confirm');
		tap(game, 'start');
		expect(game.screen).toBe('BOOT');
	});

	it.each<Action>(['confirm', 'start'])('leaves the title for the map on %s', (action) => {
		const game = createGame(scripted([]));
		play(game, 2);
		tap(game, 'cancel');
		tap(game, 'up');
		expect(game.screen).toBe('TITLE');
		tap(game, action);
		expect(game.screen).toBe('OVERWORLD');
		expect(game.sounds).toContain('confirm');
	});

	it('counts down no frame longer than it is given', () => {
		const game = createGame(scripted([]));
		updateGame(game, { held: new Set(), pressed: new Set() }, 1.79);
		expect(game.screen).toBe('BOOT');
		updateGame(game, { held: new Set(), pressed: new Set() }, FRAME);
		expect(game.screen).toBe('TITLE');
	});
});
