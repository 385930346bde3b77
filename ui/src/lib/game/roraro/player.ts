// Kit: the start values, level-ups, restoring HP and PP, and the rolling meters.

import { MAX_LEVEL, ROLL_RATE, START_ITEMS, START_PLAYER, type ItemKind } from './data';
import type { Direction } from './input';

export type Item = ItemKind;

export interface Player {
	x: number;
	y: number;
	facing: Direction;
	level: number;
	exp: number;
	next: number;
	hp: number;
	maxHp: number;
	pp: number;
	maxPp: number;
	atk: number;
	def: number;
	spd: number;
	/** The meters on screen, which roll toward hp and pp. */
	shownHp: number;
	shownPp: number;
	items: Item[];
	bossBeaten: boolean;
}

export function startPlayer(): Player {
	const start = START_PLAYER;
	return {
		x: start.x,
		y: start.y,
		facing: 'down',
		level: start.level,
		exp: start.exp,
		next: start.next,
		hp: start.hp,
		maxHp: start.hp,
		pp: start.pp,
		maxPp: start.pp,
		atk: start.atk,
		def: start.def,
		spd: start.spd,
		shownHp: start.hp,
		shownPp: start.pp,
		items: START_ITEMS.map((item) => ({ ...item })),
		bossBeaten: false
	};
}

/** Raises the level while the experience reaches the next value; answers how many levels were gained. */
export function levelUp(player: Player): number {
	let gained = 0;
	while (player.exp >= player.next && player.level < MAX_LEVEL) {
		player.level += 1;
		player.maxHp += 15;
		player.maxPp += 5;
		player.atk += 3;
		player.def += 2;
		player.spd += 1;
		player.hp = player.maxHp;
		player.pp = player.maxPp;
		player.next = Math.floor(player.next * 1.7);
		gained += 1;
	}
	return gained;
}

/** Adds up to `amount` HP, never above the maximum; answers what was added. */
export function restoreHp(player: Player, amount: number): number {
	const added = Math.max(0, Math.min(amount, player.maxHp - player.hp));
	player.hp += added;
	return added;
}

export function restorePp(player: Player, amount: number): number {
	const added = Math.max(0, Math.min(amount, player.maxPp - player.pp));
	player.pp += added;
	return added;
}

export function restoreAll(player: Player): void {
	player.hp = player.maxHp;
	player.pp = player.maxPp;
}

/** Moves a displayed value toward its true value at `rate` points per second. */
export function rollToward(shown: number, target: number, rate: number, dt: number): number {
	const step = rate * dt;
	if (shown < target) return Math.min(target, shown + step);
	return Math.max(target, shown - step);
}

export function rollMeters(player: Player, dt: number): void {
	player.shownHp = rollToward(player.shownHp, player.hp, ROLL_RATE.kit, dt);
	player.shownPp = rollToward(player.shownPp, player.pp, ROLL_RATE.kit, dt);
}

/** A meter shows 0 only once it has rolled all the way down. */
export const meterValue = (shown: number) => Math.ceil(shown);

export const HP_GREEN = '#3ccf4e';
export const HP_ORANGE = '#ffaf00';
export const HP_RED = '#e10500';

export function hpColour(hp: number, maxHp: number): string {
	if (hp > maxHp / 2) return HP_GREEN;
	if (hp > maxHp / 4) return HP_ORANGE;
	return HP_RED;
}
