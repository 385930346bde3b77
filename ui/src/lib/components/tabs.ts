import type { Component } from 'svelte';

export interface TabItem<Id extends string = string> {
	id: Id;
	label: string;
	icon?: Component<{ class?: string; 'aria-hidden'?: boolean | 'true' }>;
	testid?: string;
}

/** The tab a page opens on: the one the address names under `param`, else the first. */
export function tabFromAddress<T extends string>(ids: readonly T[], param: string, search: string): T | undefined {
	const named = new URLSearchParams(search).get(param);
	return ids.find((id) => id === named) ?? ids[0];
}

/** The address with `param` set to `id`, so that a reload or a shared link opens the same tab. */
export function addressWithTab(href: string, param: string, id: string): string {
	const url = new URL(href);
	url.searchParams.set(param, id);
	return url.pathname + url.search + url.hash;
}

/** The tab an arrow, Home or End key moves to from `index`, wrapping around; null for other keys. */
export function tabAfterKey(key: string, index: number, count: number): number | null {
	switch (key) {
		case 'ArrowRight':
		case 'ArrowDown':
			return (index + 1) % count;
		case 'ArrowLeft':
		case 'ArrowUp':
			return (index - 1 + count) % count;
		case 'Home':
			return 0;
		case 'End':
			return count - 1;
		default:
			return null;
	}
}
