// The game's state and the moves between its screens that several parts share.

import { startBattle, type Battle, type BattleContext } from './battle';
import type { MonsterKind, Person } from './data';
import { startPlayer, type Player } from './player';
import type { Random } from './random';
import type { SoundName } from './sounds';
import type { Typewriter } from './text';
import type { Point } from './world';

export type Screen = 'BOOT' | 'TITLE' | 'OVERWORLD' | 'DIALOG' | 'BATTLE' | 'GAMEOVER' | 'WIN';

/** A step in progress: Kit already stands on the target tile and is drawn between `from` and it. */
export interface Walk {
	from: Point;
	elapsed: number;
}

export interface Dialogue {
	person: Person;
	line: number;
	text: Typewriter;
}

export interface Game {
	screen: Screen;
	/** Seconds since the current screen began. */
	screenTime: number;
	/** Seconds since the game began, for animations. */
	clock: number;
	player: Player;
	walk?: Walk;
	/** Seconds of walking left before the next encounter may happen. */
	cooldown: number;
	dialogue?: Dialogue;
	battle?: Battle;
	/** Seconds left of the level-up banner. */
	levelUpBanner: number;
	random: Random;
	/** Sounds asked for since the shell last took them. */
	sounds: SoundName[];
	closeRequested: boolean;
}

export function createGame(random: Random): Game {
	return {
		screen: 'BOOT',
		screenTime: 0,
		clock: 0,
		player: startPlayer(),
		cooldown: 0,
		levelUpBanner: 0,
		random,
		sounds: [],
		closeRequested: false
	};
}

export function goTo(game: Game, screen: Screen): void {
	game.screen = screen;
	game.screenTime = 0;
}

export function battleContext(game: Game): BattleContext {
	return { player: game.player, random: game.random, sounds: game.sounds };
}

export function beginBattle(game: Game, monster: MonsterKind): void {
	game.walk = undefined;
	game.battle = startBattle(battleContext(game), monster);
	goTo(game, 'BATTLE');
}
