// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { fight, itemsLeft, monsterAttacks, startBattle, tryToRun, useItem, useSkill, type Battle, type BattleContext } from './battle';
import { BOSS, MONSTERS, SKILLS, TIMING, type MonsterKind } from './data';
import { startPlayer } from './player';
import { beginBattle, type Game } from './state';
import { FRAME, onTheMap, play, scripted, tap } from './testing';

const [FIREWALL, GOBLIN, , , PANIC] = MONSTERS;
/** Draws that give -3, 0 and +3 from randomInt(-3, 3), and -2 and +4 from randomInt(-2, 4). */
const LOWEST = 0;
const HIGHEST = 0.9999;
const MIDDLE = 0.5;
const NO_CRIT = 0.99;

function battleWith(monster: MonsterKind, draws: number[] = []): { battle: Battle; context: BattleContext } {
	// An ordinary battle first draws its background.
	const context: BattleContext = { player: startPlayer(), random: scripted(monster === BOSS ? draws : [0, ...draws]), sounds: [] };
	return { battle: startBattle(context, monster), context };
}

describe('FIGHT', () => {
	it.each([
		['the lowest roll', FIREWALL, LOWEST, 12 - 4 - 3],
		['the highest roll', FIREWALL, HIGHEST, 12 - 4 + 3],
		['a roll that would leave nothing', PANIC, LOWEST, 1]
	])('deals attack − defence + roll with %s, never below 1', (_name, monster, draw, damage) => {
		const { battle, context } = battleWith(monster, [draw, NO_CRIT]);
		fight(battle, context);
		expect(battle.text.text).toBe(`Kit used Scratch! ${damage} damage!`);
		expect(battle.hp).toBe(monster.hp - damage);
		expect(battle.smash).toBe(0);
	});

	it.each([
		[MIDDLE, 8, 20],
		[0.6, 9, 22]
	])('a critical hit multiplies %s by 2.5, rounded down', (draw, plain, damage) => {
		const { battle, context } = battleWith(FIREWALL, [draw, 0.079]);
		fight(battle, context);
		expect(Math.floor(plain * 2.5)).toBe(damage);
		expect(battle.text.text).toBe(`SMAAAASH!! Kit dealt ${damage} damage!`);
		expect(battle.smash).toBe(TIMING.smashBanner);
		expect(context.sounds).toContain('critical');
	});

	it('misses the critical at a draw of 0.08', () => {
		const { battle, context } = battleWith(FIREWALL, [MIDDLE, 0.08]);
		fight(battle, context);
		expect(battle.text.text).toBe('Kit used Scratch! 8 damage!');
	});

	it('leaves the monster at 0 HP, not below', () => {
		const { battle, context } = battleWith(GOBLIN, [HIGHEST, 0]);
		battle.hp = 3;
		fight(battle, context);
		expect(battle.hp).toBe(0);
	});
});

describe("the monster's turn", () => {
	it.each([
		['the lowest roll', FIREWALL, LOWEST, 1],
		['the highest roll', FIREWALL, HIGHEST, 8 - 8 + 4],
		['a strong monster', PANIC, MIDDLE, 20 - 8 + 1]
	])('deals attack − defence + roll with %s, never below 1', (_name, monster, draw, damage) => {
		const { battle, context } = battleWith(monster, [draw]);
		monsterAttacks(battle, context);
		expect(battle.text.text).toBe(`${monster.name} attacks! ${damage} damage!`);
		expect(context.player.hp).toBe(80 - damage);
		expect(battle.shake).toBe(TIMING.shake);
	});

	it.each([
		['uses CORRUPT for ×1.5, rounded down', 0.299, 'MEGA VIRUS used CORRUPT! 25 damage!'],
		['attacks plainly otherwise', 0.3, 'MEGA VIRUS attacks! 17 damage!']
	])('the boss %s', (_name, corrupt, text) => {
		const { battle, context } = battleWith(BOSS, [MIDDLE, corrupt]);
		monsterAttacks(battle, context);
		expect(battle.text.text).toBe(text);
	});

	it('never takes Kit below 0 HP', () => {
		const { battle, context } = battleWith(BOSS, [HIGHEST, 0]);
		context.player.hp = 5;
		monsterAttacks(battle, context);
		expect(context.player.hp).toBe(0);
	});
});

describe('PSI', () => {
	it.each([
		[0, LOWEST, 'Kit Purr Blast! 20 damage!', 22],
		[0, HIGHEST, 'Kit Purr Blast! 35 damage!', 22],
		[1, LOWEST, 'Kit Yarn Storm! 16 damage!', 15],
		[1, HIGHEST, 'Kit Yarn Storm! 28 damage!', 15]
	])('skill %i with draw %d: %s', (skill, draw, text, ppLeft) => {
		const { battle, context } = battleWith(BOSS, [draw]);
		useSkill(battle, context, skill);
		expect(battle.text.text).toBe(text);
		expect(context.player.pp).toBe(ppLeft);
	});

	it('heals with Cat Nap up to the maximum only', () => {
		const { battle, context } = battleWith(FIREWALL, [HIGHEST]);
		context.player.hp = 70;
		useSkill(battle, context, 2);
		expect(battle.text.text).toBe('Kit took a Cat Nap! Healed 10 HP!');
		expect(context.player).toMatchObject({ hp: 80, pp: 30 - SKILLS[2].cost });
	});

	it('with 5 PP, Purr Blast says "Not enough PP!", costs nothing and the monster attacks', () => {
		const game = onTheMap(scripted([0, HIGHEST], 0.99));
		game.player.pp = 5;
		game.player.shownPp = 5;
		beginBattle(game, FIREWALL);
		play(game, 2);
		tap(game, 'confirm');
		expect(game.battle?.phase).toBe('menu');
		tap(game, 'right');
		tap(game, 'confirm');
		expect(game.battle?.phase).toBe('psi');
		tap(game, 'confirm');
		expect(game.battle?.text.text).toBe('Not enough PP!');
		expect(game.player.pp).toBe(5);
		play(game, 1);
		tap(game, 'confirm');
		expect(game.battle?.text.text).toBe('Rogue Firewall attacks! 4 damage!');
	});
});

describe('ITEM', () => {
	it.each([
		['Tuna Can', 0, { hp: 75 }, 'Kit ate Tuna Can! +5 HP!'],
		['Catnip', 1, { pp: 22 }, 'Kit used Catnip! +8 PP!'],
		['Milk', 2, { hp: 10 }, 'Kit ate Milk! +60 HP!']
	])('%s restores only what is missing', (_name, index, before, text) => {
		const { battle, context } = battleWith(FIREWALL);
		Object.assign(context.player, before);
		const item = context.player.items[index];
		const count = item.count;
		useItem(battle, context, item);
		expect(battle.text.text).toBe(text);
		expect(item.count).toBe(count - 1);
	});

	it('shows "(empty)" when none is left, and choosing there does nothing', () => {
		const game = onTheMap(scripted([0], 0.99));
		for (const item of game.player.items) item.count = 0;
		beginBattle(game, FIREWALL);
		play(game, 2);
		tap(game, 'confirm');
		tap(game, 'down');
		tap(game, 'confirm');
		expect(game.battle?.phase).toBe('item');
		expect(itemsLeft(game.player)).toEqual([]);
		tap(game, 'confirm');
		expect(game.battle?.phase).toBe('item');
		tap(game, 'cancel');
		expect(game.battle?.phase).toBe('menu');
	});
});

describe('RUN', () => {
	it.each([
		['succeeds under 0.55 + 0.02 × speed', 0.7499, 'Got away safely!', 'escape'],
		['fails at 0.55 + 0.02 × speed', 0.75, "Kit couldn't get away!", 'kitDone']
	])('%s', (_name, draw, text, next) => {
		const { battle, context } = battleWith(GOBLIN, [draw]);
		tryToRun(battle, context);
		expect(battle.text.text).toBe(text);
		expect(battle.next).toBe(next);
	});

	it('always fails against the boss, without a roll', () => {
		const { battle, context } = battleWith(BOSS);
		tryToRun(battle, context);
		expect(battle.text.text).toBe("Can't escape!");
		expect(battle.next).toBe('kitDone');
	});

	it('back on the map, no battle for two seconds of walking', () => {
		const game = onTheMap(scripted([0, 0.1], 0.99));
		beginBattle(game, GOBLIN);
		play(game, 2);
		tap(game, 'confirm');
		tap(game, 'down');
		tap(game, 'right');
		tap(game, 'confirm');
		play(game, 1);
		tap(game, 'confirm');
		expect(game.screen).toBe('OVERWORLD');
		expect(game.cooldown).toBe(TIMING.encounterCooldown);
	});
});

describe('the menu', () => {
	it('switches the row with up and down and the column with left and right', () => {
		const game = onTheMap(scripted([0], 0.99));
		beginBattle(game, GOBLIN);
		play(game, 2);
		tap(game, 'confirm');
		const cursor = () => game.battle!.menuCursor;
		const moves: [Parameters<typeof tap>[1], number][] = [
			['down', 2],
			['right', 3],
			['up', 1],
			['up', 3],
			['left', 2],
			['left', 3]
		];
		for (const [action, expected] of moves) {
			tap(game, action);
			expect(cursor()).toBe(expected);
		}
	});
});

/**
 * Kit at `hp` scratches the Kernel Panic, which strikes back for 13; each step is one frame, so
 * that the meters have hardly moved when the blow lands.
 */
function struck(hp: number): Game {
	const game = onTheMap(scripted([0, MIDDLE, NO_CRIT, MIDDLE], 0.99));
	Object.assign(game.player, { hp, shownHp: hp });
	beginBattle(game, PANIC);
	play(game, 2);
	tap(game, 'confirm'); // the intro gives way to the menu
	tap(game, 'confirm'); // FIGHT
	tap(game, 'confirm'); // the whole of Kit's text at once
	tap(game, 'confirm'); // the monster's turn
	return game;
}

describe('defeat', () => {
	it('comes only when the displayed HP has rolled to 0', () => {
		const game = struck(10);
		expect(game.battle?.text.text).toBe('Kernel Panic attacks! 13 damage!');
		expect(game.player.hp).toBe(0);
		play(game, 0.2);
		expect(game.player.shownHp).toBeGreaterThan(0);
		expect(game.battle?.text.text).toBe('Kernel Panic attacks! 13 damage!');
		play(game, 0.1);
		expect(game.battle?.text.text).toBe('Kit collapsed...');
		expect(game.sounds).toContain('defeat');
		play(game, 1);
		tap(game, 'confirm');
		expect(game.screen).toBe('GAMEOVER');
	});

	it('does not come when Kit heals in time', () => {
		const game = struck(13);
		expect(game.player.hp).toBe(0);
		tap(game, 'confirm');
		tap(game, 'confirm');
		expect(game.battle?.phase).toBe('menu');
		tap(game, 'down');
		tap(game, 'confirm');
		tap(game, 'confirm');
		expect(game.battle?.text.text).toBe('Kit ate Tuna Can! +30 HP!');
		play(game, 3);
		expect(game.screen).toBe('BATTLE');
		expect(game.player.shownHp).toBe(30);
	});

	it('leads back to the title with every start value', () => {
		const game = struck(10);
		play(game, 2);
		tap(game, 'confirm');
		expect(game.screen).toBe('GAMEOVER');
		tap(game, 'cancel');
		expect(game.screen).toBe('GAMEOVER');
		tap(game, 'confirm');
		expect(game.screen).toBe('TITLE');
		expect(game.player).toEqual(startPlayer());
		expect(game.battle).toBeUndefined();
		expect(game.cooldown).toBe(0);
	});
});

describe('victory', () => {
	function winAgainst(monster: MonsterKind, prepare: (game: Game) => void = () => undefined): Game {
		const game = onTheMap(scripted(monster === BOSS ? [] : [0], 0.99));
		prepare(game);
		beginBattle(game, monster);
		game.battle!.hp = 1;
		play(game, 2);
		tap(game, 'confirm');
		tap(game, 'confirm');
		play(game, 2);
		tap(game, 'confirm');
		expect(game.battle?.text.text).toBe('YOU WON!');
		expect(game.sounds).toContain('victory');
		play(game, 2);
		tap(game, 'confirm');
		return game;
	}

	it('gives the experience and returns to the map with the cooldown', () => {
		const game = winAgainst(FIREWALL);
		expect(game.screen).toBe('OVERWORLD');
		expect(game.player.exp).toBe(12);
		expect(game.player.level).toBe(1);
		expect(game.cooldown).toBe(TIMING.encounterCooldown);
	});

	it('over the boss gains several levels at once and leads to WIN', () => {
		const game = winAgainst(BOSS);
		expect(game.screen).toBe('WIN');
		expect(game.player).toMatchObject({ exp: 100, level: 4, next: 146, bossBeaten: true });
		expect(game.levelUpBanner).toBe(TIMING.levelUpBanner);
		expect(game.sounds).toContain('levelUp');
		tap(game, 'cancel');
		expect(game.closeRequested).toBe(false);
		tap(game, 'confirm');
		expect(game.closeRequested).toBe(true);
	});
});
