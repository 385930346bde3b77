// A battle between Kit and one monster: the menu, Kit's actions, the monster's turn and the
// rolling meters that decide when Kit collapses.

import { BOSS, MONSTERS, ROLL_RATE, SKILLS, TIMING, type MonsterKind } from './data';
import { cancelled, confirmed, type Input } from './input';
import { restoreHp, restorePp, rollMeters, rollToward, type Item, type Player } from './player';
import { pickOne, randomInt, roll, type Random } from './random';
import type { SoundName } from './sounds';
import { advanceText, finishText, isComplete, typewriter, type Typewriter } from './text';

export const MENU = ['FIGHT', 'PSI', 'ITEM', 'RUN'] as const;
export const BACKGROUND_SETS = 4;
export const BOSS_BACKGROUND = 4;
export const CRITICAL_CHANCE = 0.08;
export const CORRUPT_CHANCE = 0.3;

/** What a confirm on a finished text leads to. */
export type Next = 'menu' | 'kitDone' | 'monsterDone' | 'victory' | 'escape' | 'defeat';
export type Outcome = 'won' | 'escaped' | 'lost';

export interface Battle {
	monster: MonsterKind;
	boss: boolean;
	hp: number;
	shownHp: number;
	background: number;
	phase: 'text' | 'menu' | 'psi' | 'item';
	text: Typewriter;
	next: Next;
	menuCursor: number;
	listCursor: number;
	/** Seconds left of the "SMAAAASH!!" banner. */
	smash: number;
	/** Seconds left of the screen shake. */
	shake: number;
	/** Seconds since the battle began, for the background's waves. */
	time: number;
	outcome?: Outcome;
}

/** What a battle needs from the game around it. */
export interface BattleContext {
	player: Player;
	random: Random;
	sounds: SoundName[];
}

export function startBattle(context: BattleContext, monster: MonsterKind): Battle {
	const boss = monster === BOSS;
	context.sounds.push('meow');
	return {
		monster,
		boss,
		hp: monster.hp,
		shownHp: monster.hp,
		background: boss ? BOSS_BACKGROUND : randomInt(context.random, 0, BACKGROUND_SETS - 1),
		phase: 'text',
		text: battleText(`${monster.name} ${monster.intro}`),
		next: 'menu',
		menuCursor: 0,
		listCursor: 0,
		smash: 0,
		shake: 0,
		time: 0
	};
}

/** A monster drawn uniformly from a zone's list. */
export function monsterFrom(random: Random, kinds: readonly number[]): MonsterKind {
	return MONSTERS[pickOne(random, kinds)];
}

const battleText = (text: string) => typewriter(text, TIMING.battleChar);

function say(battle: Battle, text: string, next: Next): void {
	battle.phase = 'text';
	battle.text = battleText(text);
	battle.next = next;
}

export function updateBattle(battle: Battle, context: BattleContext, input: Input, dt: number): void {
	battle.time += dt;
	battle.smash = Math.max(0, battle.smash - dt);
	battle.shake = Math.max(0, battle.shake - dt);
	rollMeters(context.player, dt);
	battle.shownHp = rollToward(battle.shownHp, battle.hp, ROLL_RATE.monster, dt);
	if (collapses(battle, context.player)) {
		say(battle, 'Kit collapsed...', 'defeat');
		context.sounds.push('defeat');
		return;
	}
	if (battle.phase === 'text') return updateText(battle, context, input, dt);
	if (battle.phase === 'menu') return updateMenu(battle, context, input);
	if (battle.phase === 'psi') return updatePsi(battle, context, input);
	updateItems(battle, context, input);
}

// Kit falls when his displayed HP runs out, not when the blow lands: a heal chosen while the
// meter still rolls saves him. Once the battle is won or fled it is over.
function collapses(battle: Battle, player: Player): boolean {
	if (battle.next === 'victory' || battle.next === 'escape' || battle.next === 'defeat') return false;
	return player.shownHp <= 0;
}

function updateText(battle: Battle, context: BattleContext, input: Input, dt: number): void {
	for (let n = advanceText(battle.text, dt); n > 0; n--) context.sounds.push('click');
	if (!confirmed(input)) return;
	if (!isComplete(battle.text)) return finishText(battle.text);
	continueAfterText(battle, context);
}

function continueAfterText(battle: Battle, context: BattleContext): void {
	switch (battle.next) {
		case 'menu':
		case 'monsterDone':
			battle.phase = 'menu';
			return;
		case 'kitDone':
			if (battle.hp <= 0) {
				say(battle, 'YOU WON!', 'victory');
				context.sounds.push('victory');
			} else {
				monsterAttacks(battle, context);
			}
			return;
		case 'victory':
			battle.outcome = 'won';
			return;
		case 'escape':
			battle.outcome = 'escaped';
			return;
		case 'defeat':
			battle.outcome = 'lost';
	}
}

function updateMenu(battle: Battle, context: BattleContext, input: Input): void {
	const row = battle.menuCursor >> 1;
	const column = battle.menuCursor & 1;
	let moved = battle.menuCursor;
	if (input.pressed.has('up') || input.pressed.has('down')) moved = (1 - row) * 2 + column;
	else if (input.pressed.has('left') || input.pressed.has('right')) moved = row * 2 + (1 - column);
	if (moved !== battle.menuCursor) {
		battle.menuCursor = moved;
		context.sounds.push('select');
		return;
	}
	if (!confirmed(input)) return;
	context.sounds.push('confirm');
	const choice = MENU[battle.menuCursor];
	if (choice === 'FIGHT') return fight(battle, context);
	if (choice === 'RUN') return tryToRun(battle, context);
	battle.phase = choice === 'PSI' ? 'psi' : 'item';
	battle.listCursor = 0;
}

/** Moves a list cursor with up and down; answers whether it moved. */
function moveInList(battle: Battle, context: BattleContext, input: Input, length: number): boolean {
	const step = input.pressed.has('up') ? -1 : input.pressed.has('down') ? 1 : 0;
	if (step === 0 || length === 0) return false;
	battle.listCursor = (battle.listCursor + step + length) % length;
	context.sounds.push('select');
	return true;
}

function updatePsi(battle: Battle, context: BattleContext, input: Input): void {
	if (cancelled(input)) {
		battle.phase = 'menu';
		return;
	}
	if (moveInList(battle, context, input, SKILLS.length) || !confirmed(input)) return;
	context.sounds.push('confirm');
	useSkill(battle, context, battle.listCursor);
}

/** The items Kit still has, in their start order. */
export function itemsLeft(player: Player): Item[] {
	return player.items.filter((item) => item.count > 0);
}

function updateItems(battle: Battle, context: BattleContext, input: Input): void {
	if (cancelled(input)) {
		battle.phase = 'menu';
		return;
	}
	const items = itemsLeft(context.player);
	if (moveInList(battle, context, input, items.length) || !confirmed(input) || items.length === 0) return;
	context.sounds.push('confirm');
	useItem(battle, context, items[Math.min(battle.listCursor, items.length - 1)]);
}

export function fight(battle: Battle, context: BattleContext): void {
	const { player, random } = context;
	let damage = Math.max(1, player.atk - battle.monster.def + randomInt(random, -3, 3));
	const critical = roll(random, CRITICAL_CHANCE);
	if (critical) {
		damage = Math.floor(damage * 2.5);
		battle.smash = TIMING.smashBanner;
	}
	hitMonster(battle, damage);
	context.sounds.push(critical ? 'critical' : 'hit');
	say(battle, critical ? `SMAAAASH!! Kit dealt ${damage} damage!` : `Kit used Scratch! ${damage} damage!`, 'kitDone');
}

export function useSkill(battle: Battle, context: BattleContext, index: number): void {
	const { player, random } = context;
	const skill = SKILLS[index];
	if (player.pp < skill.cost) {
		say(battle, 'Not enough PP!', 'kitDone');
		return;
	}
	player.pp -= skill.cost;
	const amount = randomInt(random, skill.min, skill.max);
	if (skill.heals) {
		const healed = restoreHp(player, amount);
		context.sounds.push('heal');
		say(battle, `Kit took a Cat Nap! Healed ${healed} HP!`, 'kitDone');
		return;
	}
	hitMonster(battle, amount);
	context.sounds.push('hit');
	say(battle, `Kit ${skill.name}! ${amount} damage!`, 'kitDone');
}

export function useItem(battle: Battle, context: BattleContext, item: Item): void {
	const { player } = context;
	if (item.count <= 0) return;
	item.count -= 1;
	context.sounds.push('heal');
	if (item.restores === 'hp') {
		say(battle, `Kit ate ${item.name}! +${restoreHp(player, item.amount)} HP!`, 'kitDone');
	} else {
		say(battle, `Kit used ${item.name}! +${restorePp(player, item.amount)} PP!`, 'kitDone');
	}
}

export function runChance(player: Player): number {
	return 0.55 + 0.02 * player.spd;
}

export function tryToRun(battle: Battle, context: BattleContext): void {
	if (battle.boss) {
		say(battle, "Can't escape!", 'kitDone');
		return;
	}
	if (roll(context.random, runChance(context.player))) {
		context.sounds.push('run');
		say(battle, 'Got away safely!', 'escape');
		return;
	}
	say(battle, "Kit couldn't get away!", 'kitDone');
}

function hitMonster(battle: Battle, damage: number): void {
	battle.hp = Math.max(0, battle.hp - damage);
}

export function monsterAttacks(battle: Battle, context: BattleContext): void {
	const { player, random } = context;
	const { monster } = battle;
	let damage = Math.max(1, monster.atk - player.def + randomInt(random, -2, 4));
	const corrupt = battle.boss && roll(random, CORRUPT_CHANCE);
	if (corrupt) damage = Math.floor(damage * 1.5);
	player.hp = Math.max(0, player.hp - damage);
	battle.shake = TIMING.shake;
	context.sounds.push('hit');
	say(battle, `${monster.name}${corrupt ? ' used CORRUPT! ' : ' attacks! '}${damage} damage!`, 'monsterDone');
}
