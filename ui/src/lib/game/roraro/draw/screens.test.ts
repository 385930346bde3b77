// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { BOSS, MONSTERS, PEOPLE } from '../data';
import { startDialogue } from '../overworld';
import { beginBattle, createGame, goTo, type Game, type Screen } from '../state';
import { scripted } from '../testing';
import { drawGame } from './screens';

/** A context that keeps every colour it was given and counts the rectangles. */
function recordingContext() {
	const colours: unknown[] = [];
	let rectangles = 0;
	const context = {
		set fillStyle(colour: unknown) {
			colours.push(colour);
		},
		globalAlpha: 1,
		fillRect: (...sides: number[]) => {
			if (sides.some((side) => !Number.isFinite(side))) throw new Error(`fillRect(${sides.join(', ')})`);
			rectangles++;
		},
		save: () => undefined,
		restore: () => undefined,
		translate: () => undefined,
		scale: () => undefined
	};
	return { ctx: context as unknown as CanvasRenderingContext2D, colours, count: () => rectangles, alpha: () => context.globalAlpha };
}

function gameOn(screen: Screen, prepare: (game: Game) => void = () => undefined): Game {
	const game = createGame(scripted([], 0.3));
	goTo(game, screen);
	game.clock = 12.34;
	game.screenTime = 1.2;
	prepare(game);
	return game;
}

const cases: [string, Game][] = [
	['BOOT', gameOn('BOOT', (game) => (game.screenTime = 0.6))],
	['TITLE', gameOn('TITLE')],
	['OVERWORLD with the level-up banner', gameOn('OVERWORLD', (game) => (game.levelUpBanner = 0.5))],
	['OVERWORLD in a corner', gameOn('OVERWORLD', (game) => Object.assign(game.player, { x: 28, y: 18 }))],
	['DIALOG', gameOn('OVERWORLD', (game) => startDialogue(game, PEOPLE[0]))],
	['GAMEOVER', gameOn('GAMEOVER')],
	['WIN', gameOn('WIN', (game) => (game.levelUpBanner = 2))],
	...[...MONSTERS, BOSS].flatMap((monster): [string, Game][] =>
		(['text', 'menu', 'psi', 'item'] as const).map((phase) => [
			`BATTLE against ${monster.name}, ${phase}`,
			gameOn('OVERWORLD', (game) => {
				beginBattle(game, monster);
				Object.assign(game.battle!, { phase, hp: 1, smash: 1, time: 3.3 });
			})
		])
	)
];

describe('drawing', () => {
	it.each(cases)('%s uses whole colours and finite rectangles, and leaves the opacity whole', (_name, game) => {
		const { ctx, colours, count, alpha } = recordingContext();
		drawGame(ctx, game);
		expect(count()).toBeGreaterThan(100);
		for (const colour of colours) expect(colour).toMatch(/^(#[0-9a-f]{6}|rgb\(\d+, \d+, \d+\)|hsl\([-\d.]+, [-\d.]+%, [-\d.]+%\))$/);
		expect(alpha()).toBe(1);
	});
});
