import { describe, expect, it, vi } from 'vitest';
import { CANVAS_ID, OVERLAY_ID } from '../contract';
import type { AudioOut } from './audio';
import { createRorAroGame, fittedSize, frameSeconds, type GameWindow } from './shell';
import { createGame, goTo } from './state';
import { scripted } from './testing';

type Listener = (event: Event) => void;

/** A 2D context that accepts every drawing call and remembers the copies to the screen. */
function fakeContext(copies: unknown[][]): CanvasRenderingContext2D {
	const state: Record<string | symbol, unknown> = {
		drawImage: (...args: unknown[]) => copies.push(args),
		save: () => undefined,
		restore: () => undefined
	};
	return new Proxy(state, {
		get: (target, name) => (name in target ? target[name] : () => undefined),
		set: (target, name, value) => {
			target[name] = value;
			return true;
		}
	}) as unknown as CanvasRenderingContext2D;
}

function fakeCanvas(copies: unknown[][] = []) {
	const context = fakeContext(copies);
	return { width: 300, height: 150, style: {} as Record<string, string>, context, getContext: () => context };
}

class FakeAudio implements AudioOut {
	static opened: FakeAudio[] = [];
	static refuse = false;
	currentTime = 0;
	destination = {} as AudioNode;
	state = 'running';
	tones = 0;
	constructor() {
		if (FakeAudio.refuse) throw new Error('no audio here');
		FakeAudio.opened.push(this);
	}
	createOscillator() {
		this.tones++;
		const param = { setValueAtTime: () => undefined };
		return { type: 'sine', frequency: param, connect: () => undefined, start: () => undefined, stop: () => undefined } as unknown as OscillatorNode;
	}
	createGain() {
		const param = { setValueAtTime: () => undefined, exponentialRampToValueAtTime: () => undefined };
		return { gain: param, connect: () => undefined } as unknown as GainNode;
	}
	resume() {
		return Promise.resolve();
	}
	close() {
		this.state = 'closed';
		return Promise.resolve();
	}
}

class FakeWindow implements GameWindow {
	innerWidth = 1280;
	innerHeight = 800;
	errors: unknown[][] = [];
	console = { error: (...data: unknown[]) => this.errors.push(data) };
	AudioContext: GameWindow['AudioContext'] = FakeAudio;
	copies: unknown[][] = [];
	canvas = fakeCanvas(this.copies);
	elements = new Map<string, unknown>([
		[OVERLAY_ID, {}],
		[CANVAS_ID, this.canvas]
	]);
	document = {
		getElementById: (id: string) => (this.elements.get(id) ?? null) as HTMLElement | null,
		createElement: () => fakeCanvas() as unknown as HTMLCanvasElement
	};
	listeners = new Map<string, Set<Listener>>();
	frames = new Map<number, (time: number) => void>();
	private lastFrame = 0;

	addEventListener(type: string, listener: Listener, capture = false) {
		const key = `${type}${capture ? ' capture' : ''}`;
		if (!this.listeners.has(key)) this.listeners.set(key, new Set());
		this.listeners.get(key)!.add(listener);
	}
	removeEventListener(type: string, listener: Listener, capture = false) {
		this.listeners.get(`${type}${capture ? ' capture' : ''}`)?.delete(listener);
	}
	requestAnimationFrame(callback: (time: number) => void) {
		this.frames.set(++this.lastFrame, callback);
		return this.lastFrame;
	}
	cancelAnimationFrame(handle: number) {
		this.frames.delete(handle);
	}

	listenerCount() {
		return [...this.listeners.values()].reduce((sum, set) => sum + set.size, 0);
	}
	/** Runs the frames that are due, as the browser would at `time` milliseconds. */
	frame(time: number) {
		const due = [...this.frames.values()];
		this.frames.clear();
		for (const callback of due) callback(time);
	}
	/** A key event as the page would see it; answers whether it went on to the page and its default. */
	key(type: 'keydown' | 'keyup', key: string) {
		const event = { key, stopped: false, prevented: false } as unknown as Event & { stopped: boolean; prevented: boolean };
		event.stopImmediatePropagation = () => (event.stopped = true);
		event.preventDefault = () => (event.prevented = true);
		for (const listener of [...(this.listeners.get(`${type} capture`) ?? [])]) listener(event);
		return { reachedPage: !event.stopped, defaultPrevented: event.prevented };
	}
}

function started(host = new FakeWindow(), newGame = createGame) {
	FakeAudio.opened = [];
	FakeAudio.refuse = false;
	const game = createRorAroGame(host, scripted([], 0.5), newGame);
	const onClose = vi.fn();
	game.init(onClose);
	return { host, game, onClose };
}

describe('init', () => {
	it.each([
		['the overlay', OVERLAY_ID],
		['the canvas', CANVAS_ID]
	])('without %s writes its line and closes once', (_name, id) => {
		const host = new FakeWindow();
		host.elements.delete(id);
		const { onClose } = started(host);
		expect(host.errors).toEqual([['RorAro: overlay or canvas not found']]);
		expect(onClose).toHaveBeenCalledTimes(1);
		expect(host.listenerCount()).toBe(0);
		expect(host.frames.size).toBe(0);
		expect(FakeAudio.opened).toHaveLength(0);
	});

	it('listens to resize and the keys, starts the loop, opens audio and plays the start sound', () => {
		const { host, onClose } = started();
		expect([...host.listeners.keys()].sort()).toEqual(['keydown capture', 'keyup capture', 'resize']);
		expect(host.listenerCount()).toBe(3);
		expect(host.frames.size).toBe(1);
		expect(FakeAudio.opened).toHaveLength(1);
		expect(FakeAudio.opened[0].tones).toBe(2);
		expect(onClose).not.toHaveBeenCalled();
	});

	it('fits the canvas to the largest 256 : 224 box of the window, again on resize', () => {
		const { host } = started();
		expect(host.canvas).toMatchObject({ width: 914, height: 800, style: { width: '914px', height: '800px' } });
		host.innerWidth = 512;
		host.innerHeight = 1000;
		for (const listener of host.listeners.get('resize')!) listener({} as Event);
		expect(host.canvas).toMatchObject({ width: 512, height: 448 });
		host.frame(0);
		expect(host.copies.at(-1)).toEqual([expect.anything(), 0, 0, 256, 224, 0, 0, 512, 448]);
	});

	it('is ignored while the game runs', () => {
		const { host, game, onClose } = started();
		const second = vi.fn();
		game.init(second);
		expect(host.listenerCount()).toBe(3);
		expect(FakeAudio.opened).toHaveLength(1);
		game.destroy();
		expect(onClose).toHaveBeenCalledTimes(1);
		expect(second).not.toHaveBeenCalled();
	});

	it('runs silently when the web view refuses an audio context', () => {
		const host = new FakeWindow();
		FakeAudio.refuse = true;
		const game = createRorAroGame(host, scripted([], 0.5));
		game.init(vi.fn());
		for (let t = 0; t < 3000; t += 16) host.frame(t);
		expect(host.frames.size).toBe(1);
		game.destroy();
		FakeAudio.refuse = false;
	});
});

describe('destroy', () => {
	it('does nothing when the game is not running', () => {
		const host = new FakeWindow();
		const game = createRorAroGame(host, scripted([]));
		expect(() => game.destroy()).not.toThrow();
	});

	it('stops everything and calls onClose exactly once', () => {
		const { host, game, onClose } = started();
		host.frame(0);
		game.destroy();
		game.destroy();
		expect(onClose).toHaveBeenCalledTimes(1);
		expect(host.listenerCount()).toBe(0);
		expect(host.frames.size).toBe(0);
		expect(FakeAudio.opened[0].state).toBe('closed');
	});

	it('leaves nothing behind after twenty openings and closings', () => {
		const host = new FakeWindow();
		FakeAudio.opened = [];
		const game = createRorAroGame(host, scripted([], 0.5));
		const onClose = vi.fn();
		for (let i = 0; i < 20; i++) {
			game.init(onClose);
			host.frame(i * 100);
			host.frame(i * 100 + 16);
			if (i % 2 === 0) game.destroy();
			else host.key('keydown', 'Escape');
		}
		expect(onClose).toHaveBeenCalledTimes(20);
		expect(host.listenerCount()).toBe(0);
		expect(host.frames.size).toBe(0);
		expect(FakeAudio.opened).toHaveLength(20);
		expect(FakeAudio.opened.every((audio) => audio.state === 'closed')).toBe(true);
	});
});

describe('the keys', () => {
	it('close the game on Escape in every state', () => {
		for (const screen of ['BOOT', 'TITLE', 'OVERWORLD', 'DIALOG', 'BATTLE', 'GAMEOVER', 'WIN'] as const) {
			const { host, onClose } = started(new FakeWindow(), (random) => {
				const game = createGame(random);
				goTo(game, screen);
				return game;
			});
			host.frame(0);
			expect(host.key('keydown', 'Escape')).toEqual({ reachedPage: false, defaultPrevented: true });
			expect(onClose).toHaveBeenCalledTimes(1);
			expect(host.listenerCount()).toBe(0);
		}
	});

	it('never reach the page while the game runs, and reach it again once it is closed', () => {
		const { host, game } = started();
		expect(host.key('keydown', 'ArrowUp')).toEqual({ reachedPage: false, defaultPrevented: true });
		expect(host.key('keyup', 'ArrowUp').reachedPage).toBe(false);
		// A key the game does not use keeps its browser default but still stays from the page.
		expect(host.key('keydown', 'F5')).toEqual({ reachedPage: false, defaultPrevented: false });
		game.destroy();
		expect(host.key('keydown', 'ArrowUp')).toEqual({ reachedPage: true, defaultPrevented: false });
	});

	it('Z on the victory screen closes the game', () => {
		const { host, onClose } = started(new FakeWindow(), (random) => {
			const game = createGame(random);
			goTo(game, 'WIN');
			return game;
		});
		host.frame(0);
		host.key('keydown', 'z');
		host.frame(16);
		expect(onClose).toHaveBeenCalledTimes(1);
		expect(host.listenerCount()).toBe(0);
		expect(host.frames.size).toBe(0);
	});
});

describe('the frame clock', () => {
	it.each([
		[undefined, 1000, 0],
		[1000, 1016, 0.016],
		[1000, 1050, 0.05],
		[1000, 9000, 0.05],
		[1000, 900, 0]
	])('from %s ms to %i ms counts %d s', (previous, now, seconds) => {
		expect(frameSeconds(previous, now)).toBeCloseTo(seconds);
	});

	it('fits the window in whole pixels', () => {
		expect(fittedSize(1280, 800)).toEqual({ width: 914, height: 800 });
		expect(fittedSize(256, 1000)).toEqual({ width: 256, height: 224 });
		expect(fittedSize(0, 0)).toEqual({ width: 1, height: 1 });
	});
});
