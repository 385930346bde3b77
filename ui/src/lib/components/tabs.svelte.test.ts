import { afterEach, describe, expect, it } from 'vitest';
import { createRawSnippet, flushSync } from 'svelte';
import { mountForTest, unmountForTest } from '$lib/testing/mounted';
import Tabs from './Tabs.svelte';
import { addressWithTab, tabAfterKey, tabFromAddress } from './tabs';

afterEach(() => {
	unmountForTest();
	history.replaceState(null, '', '/');
});

const IDS = ['gdpr', 'hipaa', 'breaches'] as const;

describe('the tab rules', () => {
	it.each([
		['?tab=hipaa', 'hipaa'],
		['?tab=nope', 'gdpr'],
		['', 'gdpr'],
		['?other=hipaa', 'gdpr']
	])('the address %j opens %s', (search, id) => {
		expect(tabFromAddress(IDS, 'tab', search)).toBe(id);
	});

	it('keeps the rest of the address when it names the tab', () => {
		expect(addressWithTab('http://127.0.0.1:9/compliance?x=1#k', 'tab', 'hipaa')).toBe('/compliance?x=1&tab=hipaa#k');
	});

	it.each([
		['ArrowRight', 2, 0],
		['ArrowDown', 0, 1],
		['ArrowLeft', 0, 2],
		['ArrowUp', 1, 0],
		['Home', 2, 0],
		['End', 0, 2],
		['Enter', 1, null]
	])('%s from tab %i moves to %s', (key, from, to) => {
		expect(tabAfterKey(key, from, 3)).toBe(to);
	});
});

describe('the tab bar', () => {
	const panel = createRawSnippet((id: () => string) => ({
		render: () => '<p data-testid="panel"></p>',
		setup: (element) => {
			$effect(() => {
				element.textContent = id();
			});
		}
	}));
	const tabs = IDS.map((id) => ({ id, label: id.toUpperCase(), testid: `tab-${id}` }));

	it('opens on the tab the address names, keeps the chosen one in the address, and follows the arrow keys', () => {
		history.replaceState(null, '', '/compliance?tab=hipaa');
		const view = mountForTest(Tabs, { tabs, label: 'Compliance', children: panel });
		expect(view.byTestId('panel')?.textContent).toBe('hipaa');
		expect(view.byTestId('tab-hipaa')?.getAttribute('aria-selected')).toBe('true');
		expect(view.byTestId('tab-gdpr')?.getAttribute('tabindex')).toBe('-1');

		view.byTestId('tab-breaches')?.click();
		flushSync();
		expect(view.byTestId('panel')?.textContent).toBe('breaches');
		expect(window.location.search).toBe('?tab=breaches');

		view.byTestId('tab-breaches')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
		flushSync();
		expect(view.byTestId('panel')?.textContent).toBe('gdpr');
		expect(document.activeElement).toBe(view.byTestId('tab-gdpr'));
		const tabpanel = view.root.querySelector('[role="tabpanel"]');
		expect(tabpanel?.getAttribute('aria-labelledby')).toBe(view.byTestId('tab-gdpr')?.id);
	});
});
