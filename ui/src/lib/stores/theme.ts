import { derived, get, writable } from 'svelte/store';

export type Theme = 'dark' | 'light' | 'system';

export const THEME_STORAGE_KEY = 'theme';

const THEME_COLOURS = { dark: '#0a0a0f', light: '#ffffff' } as const;

function readStoredTheme(): Theme {
	const value = localStorage.getItem(THEME_STORAGE_KEY);
	return value === 'light' || value === 'system' ? value : 'dark';
}

function systemPrefersDark(): boolean {
	return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}

/** "system" is resolved now and not followed afterwards. */
export function resolvesToDark(theme: Theme): boolean {
	return theme === 'dark' || (theme === 'system' && systemPrefersDark());
}

export function applyTheme(theme: Theme): void {
	const dark = resolvesToDark(theme);
	const root = document.documentElement;
	root.classList.toggle('dark', dark);
	root.classList.toggle('light', !dark);
	document.querySelector('meta[name="theme-color"]')?.setAttribute('content', dark ? THEME_COLOURS.dark : THEME_COLOURS.light);
}

function createThemeStore() {
	const store = writable<Theme>('dark');

	function set(theme: Theme): void {
		localStorage.setItem(THEME_STORAGE_KEY, theme);
		applyTheme(theme);
		store.set(theme);
	}

	return {
		subscribe: store.subscribe,
		set,
		toggle(): void {
			set(get(store) === 'dark' ? 'light' : 'dark');
		},
		init(): void {
			const theme = readStoredTheme();
			applyTheme(theme);
			store.set(theme);
		}
	};
}

export const themeStore = createThemeStore();

export const isDark = derived(themeStore, (theme) => resolvesToDark(theme));
