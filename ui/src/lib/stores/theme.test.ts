import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';

async function load() {
	vi.resetModules();
	return import('./theme');
}

function systemScheme(dark: boolean) {
	window.matchMedia = vi.fn((query: string) => ({ matches: dark && query === '(prefers-color-scheme: dark)' }) as MediaQueryList);
}

function themeColour() {
	return document.querySelector('meta[name="theme-color"]')!.getAttribute('content');
}

beforeEach(() => {
	localStorage.clear();
	document.documentElement.className = 'dark';
	document.head.innerHTML = '<meta name="theme-color" content="#0a0a0f">';
	systemScheme(true);
});

afterEach(() => {
	// @ts-expect-error jsdom has no matchMedia of its own
	delete window.matchMedia;
});

describe('themeStore.init', () => {
	it.each([
		{ stored: null, system: 'light', value: 'dark', cls: 'dark', colour: '#0a0a0f' },
		{ stored: 'dark', system: 'light', value: 'dark', cls: 'dark', colour: '#0a0a0f' },
		{ stored: 'light', system: 'dark', value: 'light', cls: 'light', colour: '#ffffff' },
		{ stored: 'system', system: 'light', value: 'system', cls: 'light', colour: '#ffffff' },
		{ stored: 'system', system: 'dark', value: 'system', cls: 'dark', colour: '#0a0a0f' },
		{ stored: 'neon', system: 'light', value: 'dark', cls: 'dark', colour: '#0a0a0f' }
	])('stored $stored on a $system system gives class $cls', async ({ stored, system, value, cls, colour }) => {
		if (stored !== null) localStorage.setItem('theme', stored);
		systemScheme(system === 'dark');
		document.documentElement.className = cls === 'dark' ? 'light' : 'dark';
		const { themeStore, isDark } = await load();

		themeStore.init();

		expect(get(themeStore)).toBe(value);
		expect(document.documentElement.classList.contains(cls)).toBe(true);
		expect(document.documentElement.classList.contains(cls === 'dark' ? 'light' : 'dark')).toBe(false);
		expect(themeColour()).toBe(colour);
		expect(get(isDark)).toBe(cls === 'dark');
	});
});

describe('themeStore.toggle', () => {
	it.each([
		['dark', 'light'],
		['light', 'dark'],
		['system', 'dark']
	])('from %s stores and applies %s', async (from, to) => {
		localStorage.setItem('theme', from);
		systemScheme(false);
		const { themeStore } = await load();
		themeStore.init();

		themeStore.toggle();

		expect(get(themeStore)).toBe(to);
		expect(localStorage.getItem('theme')).toBe(to);
		expect(document.documentElement.classList.contains(to)).toBe(true);
	});
});

describe('themeStore.set', () => {
	it('persists under "theme", applies and publishes', async () => {
		const { themeStore } = await load();
		const seen: string[] = [];
		const stop = themeStore.subscribe((t) => seen.push(t));
		themeStore.set('light');
		stop();
		expect(localStorage.getItem('theme')).toBe('light');
		expect(Object.keys(localStorage)).toEqual(['theme']);
		expect(document.documentElement.className).toBe('light');
		expect(themeColour()).toBe('#ffffff');
		expect(seen).toEqual(['dark', 'light']);
	});

	it('resolves "system" when applied and does not follow later changes of the system', async () => {
		const { themeStore } = await load();
		systemScheme(false);
		themeStore.set('system');
		systemScheme(true);
		expect(document.documentElement.classList.contains('light')).toBe(true);
	});
});
