// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { HP_GREEN, HP_ORANGE, HP_RED, hpColour, levelUp, meterValue, rollToward, startPlayer } from './player';

describe('level-ups', () => {
	it.each([
		[29, 1, 30],
		[30, 2, 51],
		[80, 3, 86],
		[100, 4, 146]
	])('%i experience reaches level %i with the next level at %i', (exp, level, next) => {
		const player = startPlayer();
		player.exp = exp;
		levelUp(player);
		expect(player).toMatchObject({ level, next });
	});

	it('raises every value per level and fills HP and PP', () => {
		const player = startPlayer();
		Object.assign(player, { exp: 60, hp: 3, pp: 1 });
		expect(levelUp(player)).toBe(2);
		expect(player).toMatchObject({ level: 3, maxHp: 110, hp: 110, maxPp: 40, pp: 40, atk: 18, def: 12, spd: 12 });
	});

	it('stops at level 10', () => {
		const player = startPlayer();
		player.exp = 1_000_000;
		expect(levelUp(player)).toBe(9);
		expect(player.level).toBe(10);
		player.exp *= 10;
		expect(levelUp(player)).toBe(0);
		expect(player.level).toBe(10);
	});
});

describe('the HP colour', () => {
	it.each([
		[80, 80, HP_GREEN],
		[41, 80, HP_GREEN],
		[40, 80, HP_ORANGE],
		[21, 80, HP_ORANGE],
		[20, 80, HP_RED],
		[0, 80, HP_RED]
	])('%i of %i is %s', (hp, max, colour) => {
		expect(hpColour(hp, max)).toBe(colour);
	});
});

describe('the rolling meters', () => {
	it.each([
		[80, 0, 40, 0.05, 78],
		[1, 0, 40, 0.05, 0],
		[10, 30, 40, 0.05, 12],
		[29.5, 30, 40, 0.05, 30],
		[55, 0, 50, 0.05, 52.5]
	])('%d toward %d at %i per second for %d s is %d', (shown, target, rate, dt, after) => {
		expect(rollToward(shown, target, rate, dt)).toBeCloseTo(after);
	});

	it('shows 0 only once the meter is empty', () => {
		expect(meterValue(0.1)).toBe(1);
		expect(meterValue(0)).toBe(0);
	});
});
