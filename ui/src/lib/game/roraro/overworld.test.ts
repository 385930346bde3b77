// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { BOSS, MONSTERS, TIMING } from './data';
import { encounter, kitPixels } from './overworld';
import { FRAME, holding, onTheMap, play, scripted, tap, walk } from './testing';
import { updateGame } from './game';
import { NO_INPUT } from './input';

const NEVER = 0.99;
const ALWAYS = 0;

describe('walking', () => {
	it('takes 0.2 s per tile and draws Kit between the tiles', () => {
		const game = onTheMap(scripted([], NEVER));
		updateGame(game, holding('up'), FRAME);
		expect(game.player).toMatchObject({ x: 8, y: 9, facing: 'up' });
		expect(game.walk).toBeDefined();
		updateGame(game, NO_INPUT, FRAME);
		expect(kitPixels(game)).toEqual({ x: 128, y: 9 * 16 + 12 });
		play(game, 0.1);
		expect(game.walk).toBeDefined();
		play(game, FRAME);
		expect(game.walk).toBeUndefined();
		expect(kitPixels(game)).toEqual({ x: 128, y: 144 });
	});

	it('tries the first held direction in the order up, down, left, right', () => {
		const game = onTheMap(scripted([], NEVER));
		updateGame(game, holding('right', 'left', 'down'), FRAME);
		expect(game.player).toMatchObject({ x: 8, y: 11, facing: 'down' });
	});

	it('turns toward a tree without moving', () => {
		const game = onTheMap(scripted([], NEVER));
		game.player.x = 1;
		game.player.y = 2;
		updateGame(game, holding('left'), FRAME);
		expect(game.player).toMatchObject({ x: 1, y: 2, facing: 'left' });
		expect(game.walk).toBeUndefined();
	});

	it('talks to a person Kit walks into, and with Z to the one in front', () => {
		const game = onTheMap(scripted([], NEVER));
		game.player.y = 6;
		updateGame(game, holding('up'), FRAME);
		expect(game.screen).toBe('DIALOG');
		expect(game.dialogue?.person.name).toBe('Scout Paws');
		tap(game, 'cancel');
		expect(game.screen).toBe('OVERWORLD');
		tap(game, 'confirm');
		expect(game.screen).toBe('DIALOG');
	});

	it('meets the MEGA VIRUS on its tile until it is beaten', () => {
		const game = onTheMap(scripted([], NEVER));
		Object.assign(game.player, { x: 14, y: 17 });
		updateGame(game, holding('right'), FRAME);
		expect(game.screen).toBe('BATTLE');
		expect(game.battle?.monster).toBe(BOSS);

		const later = onTheMap(scripted([], NEVER));
		Object.assign(later.player, { x: 14, y: 17, bossBeaten: true });
		updateGame(later, holding('right'), FRAME);
		expect(later.player.x).toBe(15);
	});

	it('reaches the house by its door and is healed by Nurse Whiskers after her last line', () => {
		const game = onTheMap(scripted([], NEVER));
		Object.assign(game.player, { hp: 12, pp: 3, shownHp: 12, shownPp: 3 });
		walk(game, 'down', 1);
		walk(game, 'right', 11);
		walk(game, 'up', 2);
		expect(game.player).toMatchObject({ x: 19, y: 9 });
		walk(game, 'left', 1);
		walk(game, 'up', 2);
		expect(game.player).toMatchObject({ x: 18, y: 7 });
		updateGame(game, holding('left'), FRAME);
		expect(game.dialogue?.person.name).toBe('Nurse Whiskers');
		const lines: string[] = [];
		for (let i = 0; i < 3; i++) {
			play(game, 2);
			lines.push(game.dialogue!.text.text);
			expect(game.player.hp).toBe(12);
			tap(game, 'confirm');
		}
		expect(lines).toEqual(['*purrs softly*', 'You look tired, let me heal you!', '...HP and PP fully restored!']);
		expect(game.screen).toBe('OVERWORLD');
		expect(game.player).toMatchObject({ hp: 80, pp: 30 });
		expect(game.sounds).toContain('heal');
	});
});

describe('encounters', () => {
	it.each([
		['the path', 8, 11],
		['the floor', 16, 7],
		['a door', 19, 10]
	])('never happen on %s', (_name, x, y) => {
		const game = onTheMap(scripted([]));
		Object.assign(game.player, { x, y });
		expect(encounter(game)).toBeUndefined();
	});

	it.each([
		['row 6 tries its first zone, then the second', 6, [0.5, 0.01, 0.0], MONSTERS[0]],
		['row 6 stops at the first success', 6, [0.0, 0.99], MONSTERS[1]],
		['row 12 tries the south before the middle', 12, [0.08, 0.99], MONSTERS[4]],
		['row 12 falls back to the middle', 12, [0.09, 0.02, 0.99], MONSTERS[2]],
		['row 3 rolls the north only', 3, [0.069, 0.5], MONSTERS[1]]
	])('%s', (_name, row, draws, monster) => {
		const game = onTheMap(scripted(draws));
		Object.assign(game.player, { x: 13, y: row });
		expect(encounter(game)).toBe(monster);
		expect(game.cooldown).toBe(TIMING.encounterCooldown);
	});

	it('answers none when every roll fails', () => {
		const game = onTheMap(scripted([0.07, 0.03]));
		Object.assign(game.player, { x: 13, y: 6 });
		expect(encounter(game)).toBeUndefined();
	});

	it('waits two seconds of walking after a battle, however long Kit stands still', () => {
		const game = onTheMap(scripted([], ALWAYS));
		Object.assign(game.player, { x: 13, y: 18 });
		game.cooldown = TIMING.encounterCooldown;
		play(game, 30);
		expect(game.cooldown).toBe(TIMING.encounterCooldown);
		const direction = (step: number) => (step % 2 === 0 ? 'right' : 'left');
		for (let step = 0; step < 9; step++) {
			walk(game, direction(step), 1);
			expect(game.screen).toBe('OVERWORLD');
		}
		walk(game, direction(9), 1);
		expect(game.screen).toBe('BATTLE');
	});
});
