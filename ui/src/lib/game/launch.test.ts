import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CANVAS_ID, OVERLAY_ID, startGame } from './launch';

const settled = () => Promise.resolve();

beforeEach(() => {
	document.body.innerHTML = `<div id="${OVERLAY_ID}"><canvas id="${CANVAS_ID}" width="256" height="224"></canvas></div>`;
});

afterEach(() => {
	delete window.RorAroGame;
	document.body.innerHTML = '';
});

describe('startGame', () => {
	it('hands the game a function that closes the overlay', async () => {
		const init = vi.fn();
		window.RorAroGame = { init, destroy: vi.fn() };
		const close = vi.fn();
		await expect(startGame(close, settled)).resolves.toBe(true);
		expect(init).toHaveBeenCalledTimes(1);
		init.mock.calls[0][0]();
		expect(close).toHaveBeenCalledTimes(1);
	});

	it.each([
		['the game script did not load', '', 'RorAro: window.RorAroGame not found. /roraro.js did not load.'],
		['the overlay is missing', OVERLAY_ID, 'RorAro: DOM elements not found after mount'],
		['the canvas is missing', CANVAS_ID, 'RorAro: DOM elements not found after mount']
	])('when %s it logs and closes', async (_case, removeId, line) => {
		if (removeId) {
			document.getElementById(removeId)!.id = 'gone';
			window.RorAroGame = { init: vi.fn(), destroy: vi.fn() };
		}
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const close = vi.fn();
		await expect(startGame(close, settled)).resolves.toBe(false);
		expect(error).toHaveBeenCalledWith(line);
		expect(close).toHaveBeenCalledTimes(1);
		expect(window.RorAroGame?.init ?? vi.fn()).not.toHaveBeenCalled();
	});

	it('waits two ticks and 60 ms before looking for the elements', async () => {
		vi.useFakeTimers();
		try {
			const init = vi.fn();
			window.RorAroGame = { init, destroy: vi.fn() };
			const started = startGame(vi.fn());
			await vi.advanceTimersByTimeAsync(59);
			expect(init).not.toHaveBeenCalled();
			await vi.advanceTimersByTimeAsync(1);
			await started;
			expect(init).toHaveBeenCalledTimes(1);
		} finally {
			vi.useRealTimers();
		}
	});
});
