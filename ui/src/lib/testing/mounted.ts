/** A component mounted into the test page, found by its test ids, and taken down after the test. */
import { flushSync, mount, unmount, type Component } from 'svelte';

export interface Mounted {
	root: HTMLElement;
	byTestId(id: string): HTMLElement | null;
}

let current: ReturnType<typeof mount> | null = null;

export function mountForTest<P extends Record<string, unknown>>(component: Component<P>, props: P): Mounted {
	unmountForTest();
	document.body.innerHTML = '';
	const root = document.createElement('div');
	document.body.appendChild(root);
	current = mount(component, { target: root, props });
	flushSync();
	return { root, byTestId: (id) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`) };
}

/** For afterEach: unmounts what the last mountForTest mounted, if anything. */
export function unmountForTest(): void {
	if (current) unmount(current);
	current = null;
}
