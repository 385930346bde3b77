import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import type { Improvement, SecurityScore } from '$lib/stores/api';
import ScoreCard from './ScoreCard.svelte';

const hint = (id: string, action: string): Improvement => ({
	id,
	title: `Hint ${id}`,
	description: '',
	points: 5,
	category: 'firewall',
	action,
	difficulty: 'easy'
});

let component: ReturnType<typeof mount> | null = null;

afterEach(() => {
	if (component) unmount(component);
	component = null;
	document.body.innerHTML = '';
});

describe('the score card\'s suggestions', () => {
	it('offers a suggestion as a link only where it leads to a page; the others say why not', () => {
		const score: SecurityScore = {
			score: 70,
			grade: 'C',
			breakdown: { firewall: 70, antivirus: 70, encryption: 70, updates: 70, vulnerabilities: 70 },
			improvements: [hint('go', 'navigate'), hint('switch', 'toggle_module'), hint('none', 'run_scan')]
		};
		const root = document.body.appendChild(document.createElement('div'));
		component = mount(ScoreCard, { target: root, props: { score, loading: false } });
		flushSync();
		const button = (id: string) => root.querySelector<HTMLButtonElement>(`[data-testid="improvement-${id}"]`)!;
		expect([button('go').disabled, button('switch').disabled, button('none').disabled]).toEqual([false, false, true]);
		expect(button('none').title).toBe('No page to open for this suggestion');
	});
});
