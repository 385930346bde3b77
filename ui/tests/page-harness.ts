import { afterEach, beforeEach, vi } from 'vitest';
import { flushSync, mount, unmount, type Component } from 'svelte';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, removeFakeShell, type Reply } from '$lib/testing/fake-shell';

/**
 * Mounts `Page` over a fake shell, one page a test: registers the hooks that start each test
 * on an empty document and unmount the page and the shell after it.
 */
export function pageHarness(Page: Component) {
	let component: ReturnType<typeof mount> | null = null;
	let root: HTMLElement;

	function render(answer: (message: ChannelMessage) => Reply) {
		const shell = installFakeShell(answer);
		root = document.createElement('div');
		document.body.appendChild(root);
		component = mount(Page, { target: root });
		flushSync();
		return shell;
	}

	const byTestId = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
	const allByTestId = (id: string) => [...root.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
	const text = (el: Element | null | undefined) => el?.textContent?.replace(/\s+/g, ' ').trim();

	async function until(check: () => void) {
		await vi.waitFor(() => {
			flushSync();
			check();
		});
	}

	beforeEach(() => {
		document.body.innerHTML = '';
		document.title = 'Halvorix Suite';
	});
	afterEach(() => {
		if (component) unmount(component);
		component = null;
		removeFakeShell();
		vi.restoreAllMocks();
	});

	return { render, byTestId, allByTestId, text, until };
}
