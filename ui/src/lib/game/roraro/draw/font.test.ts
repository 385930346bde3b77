// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { BOSS, MONSTERS, PEOPLE, SCREEN_WIDTH, SKILLS, START_ITEMS } from '../data';
import { hasGlyph, textWidth, wrapText } from './font';

// Every text the game shows, so that none falls back to "?".
const TEXTS = [
	'RorAro™ Advance',
	'Halvorix Studios',
	'Press Z or ENTER',
	'Arrow keys to move · Z confirm · X cancel',
	'GAME OVER',
	'Kit has fallen...',
	'Press Z to retry',
	'VICTORY!',
	'Kit defeated the MEGA VIRUS!',
	'The network is safe again.',
	'Halvorix thanks you for playing!',
	'Press Z to exit',
	'SMAAAASH!! Kit dealt 0123456789 damage!',
	"Kit used Scratch! Not enough PP! (empty) Can't escape! Kit couldn't get away! Got away safely!",
	'YOU WON! Kit collapsed... LEVEL UP! Lv10! Kit Lv HP PP +/ ▼ ▶ FIGHT PSI ITEM RUN',
	...PEOPLE.flatMap((person) => [person.name, ...person.lines]),
	...[...MONSTERS, BOSS].map((monster) => `${monster.name} ${monster.intro} used CORRUPT! attacks!`),
	...SKILLS.map((skill) => `Kit ${skill.name}! Kit took a Cat Nap! Healed`),
	...START_ITEMS.map((item) => `Kit ate ${item.name}! Kit used ${item.name}!`)
];

describe('the font', () => {
	it('has a glyph for every character the game writes', () => {
		const missing = [...new Set(TEXTS.join(''))].filter((character) => !hasGlyph(character));
		expect(missing).toEqual([]);
	});

	it('fits the help line of the title screen', () => {
		expect(textWidth('Arrow keys to move · Z confirm · X cancel')).toBeLessThanOrEqual(SCREEN_WIDTH);
	});

	it('measures glyphs of five pixels and a pixel between them', () => {
		expect(textWidth('Kit')).toBe(17);
		expect(textWidth('Kit', 2)).toBe(34);
		expect(textWidth('')).toBe(0);
	});

	it('wraps at spaces within the width', () => {
		expect(wrapText('Meow... I mean, greetings, Kit.', 60)).toEqual(['Meow... I', 'mean,', 'greetings,', 'Kit.']);
		expect(wrapText('Kit', 5)).toEqual(['Kit']);
	});
});
