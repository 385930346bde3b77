// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { actionOf, Keyboard } from './input';

describe('the keys', () => {
	it.each([
		['ArrowUp', 'up'],
		['w', 'up'],
		['W', 'up'],
		['ArrowDown', 'down'],
		['s', 'down'],
		['ArrowLeft', 'left'],
		['A', 'left'],
		['ArrowRight', 'right'],
		['d', 'right'],
		['z', 'confirm'],
		['Z', 'confirm'],
		['Enter', 'confirm'],
		['x', 'cancel'],
		['Backspace', 'cancel'],
		[' ', 'start'],
		['Escape', undefined],
		['q', undefined],
		['Tab', undefined]
	])('%j means %s', (key, action) => {
		expect(actionOf(key)).toBe(action);
	});

	it('counts a press once, however long the key is held or repeated', () => {
		const keyboard = new Keyboard();
		keyboard.keyDown('z');
		expect(keyboard.input.pressed.has('confirm')).toBe(true);
		keyboard.endFrame();
		keyboard.keyDown('z');
		expect(keyboard.input.pressed.has('confirm')).toBe(false);
		expect(keyboard.input.held.has('confirm')).toBe(true);
	});

	it('keeps a direction held while another key for it is down', () => {
		const keyboard = new Keyboard();
		keyboard.keyDown('w');
		keyboard.keyDown('ArrowUp');
		keyboard.keyUp('W');
		expect(keyboard.input.held.has('up')).toBe(true);
		keyboard.keyUp('ArrowUp');
		expect(keyboard.input.held.has('up')).toBe(false);
	});
});
