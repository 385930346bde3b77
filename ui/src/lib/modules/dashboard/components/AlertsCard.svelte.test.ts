import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import type { ThreatAlert } from '$lib/stores/api';
import AlertsCard from './AlertsCard.svelte';
import { threatAlertStore } from '$lib/stores/threatAlerts';

function alert(id: string, confidence: number): ThreatAlert {
	return {
		id,
		title: `Alert ${id}`,
		description: 'Something odd',
		severity: 'critical',
		source: 'monitor',
		timestamp: new Date().toISOString(),
		resolved: false,
		confidence,
		dedupe_key: null
	};
}

let component: ReturnType<typeof mount> | null = null;
let root: HTMLElement;

function render(alerts: ThreatAlert[]) {
	threatAlertStore.clear();
	for (const item of [...alerts].reverse()) threatAlertStore.add(item);
	root = document.createElement('div');
	document.body.appendChild(root);
	const props = $state({ alerts: get(threatAlertStore) });
	threatAlertStore.subscribe((value) => {
		props.alerts = value;
	});
	component = mount(AlertsCard, { target: root, props });
	flushSync();
}

const byTestId = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);

beforeEach(() => (document.body.innerHTML = ''));
afterEach(() => {
	if (component) unmount(component);
	component = null;
});

describe('threat-alert card', () => {
	it('says all clear with one hidden low-confidence alert at the starting 50 %', () => {
		render([alert('a', 0.4)]);
		expect(byTestId('alerts-clear')!.textContent).toBe('All clear! No active threats');
		expect(byTestId('alerts-hidden')!.textContent).toBe('1 low-confidence alert hidden');
		expect(byTestId('alerts-count')).toBeNull();
	});

	it('shows an alert with its level, counts it, and resolves or dismisses it only on the page', () => {
		render([alert('a', 0.95), alert('b', 0.75)]);
		expect(byTestId('alerts-count')!.textContent!.trim()).toBe('2 Active');
		expect(byTestId('alert-a')!.textContent).toContain('CRITICAL');
		expect(byTestId('alert-a')!.textContent).toContain('monitor • Just now • High (95%)');

		byTestId('alert-resolve-a')!.click();
		flushSync();
		expect(byTestId('alert-a')).toBeNull();
		expect(get(threatAlertStore).find((x) => x.id === 'a')?.resolved).toBe(true);

		byTestId('alert-dismiss-b')!.click();
		flushSync();
		expect(get(threatAlertStore).map((x) => x.id)).toEqual(['a']);
		expect(byTestId('alerts-clear')).not.toBeNull();
	});
});

describe('texts from outside on an alert', () => {
	it('keeps a right-to-left override in the source, title or description inside that field', () => {
		const hostile = { ...alert('x', 0.95), title: '\u202eevil title', description: '\u202eevil text', source: '\u202eevil' };
		render([hostile]);
		const card = byTestId('alert-x')!;
		for (const text of [hostile.title, hostile.description, hostile.source]) {
			const isolated = [...card.querySelectorAll('bdi')].find((element) => element.textContent === text);
			expect(isolated, text).toBeDefined();
		}
		// What follows the source on its line stays outside the isolated field.
		const source = [...card.querySelectorAll('bdi')].find((element) => element.textContent === hostile.source)!;
		expect(source.parentElement!.textContent).toContain('\u202eevil • Just now');
	});
});
