// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { advanceText, finishText, isComplete, typewriter, visibleText } from './text';
import { onTheMap, play, scripted, tap } from './testing';
import { PEOPLE } from './data';
import { startDialogue } from './overworld';

describe('typed text', () => {
	it('shows one character per pace, several in a long frame', () => {
		const writer = typewriter('Meow', 0.025);
		expect(advanceText(writer, 0.02)).toBe(0);
		expect(advanceText(writer, 0.005)).toBe(1);
		expect(visibleText(writer)).toBe('M');
		expect(advanceText(writer, 0.05)).toBe(2);
		expect(advanceText(writer, 1)).toBe(1);
		expect(isComplete(writer)).toBe(true);
		expect(advanceText(writer, 1)).toBe(0);
	});

	it('clicks once per character of a dialogue line, and a confirm shows the rest at once', () => {
		const game = onTheMap(scripted([]));
		startDialogue(game, PEOPLE[2]);
		play(game, 0.25);
		const clicks = game.sounds.filter((sound) => sound === 'click').length;
		expect(clicks).toBe(game.dialogue!.text.shown);
		expect(clicks).toBe(10);
		tap(game, 'confirm');
		expect(isComplete(game.dialogue!.text)).toBe(true);
		expect(game.dialogue!.line).toBe(0);
		tap(game, 'confirm');
		expect(game.dialogue!.line).toBe(1);
	});

	it('finishes on demand', () => {
		const writer = typewriter('Kit', 0.02);
		finishText(writer);
		expect(visibleText(writer)).toBe('Kit');
	});
});
