import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mountForTest, unmountForTest, type Mounted } from '$lib/testing/mounted';
import type { HardeningStep } from '../api';
import StepCard from './StepCard.svelte';

function step(completed: boolean, action: string, emulated = false): HardeningStep {
	return { id: 's', title: 'A step', description: '', category: 'System', completed, impact: 'high', action, emulated };
}

const calls: string[] = [];
let byTestId: Mounted['byTestId'];

function render(shown: HardeningStep) {
	({ byTestId } = mountForTest(StepCard, {
		step: shown,
		position: 4,
		active: false,
		executing: false,
		onselect: () => void calls.push('select'),
		onexecute: () => void calls.push('execute')
	}));
}

beforeEach(() => (calls.length = 0));
afterEach(unmountForTest);

describe('a hardening-wizard step', () => {
	it.each([
		['a switched-on module', step(true, 'toggle_module:firewall'), 'Enabled', null],
		['a page step done', step(true, 'navigate:/scanner'), 'Done', null],
		['an open module step', step(false, 'toggle_module:scanner'), null, 'Enable'],
		['an open page step', step(false, 'navigate:/vulnerability'), null, 'Open']
	])('%s says what was done or offers its action', (_, shown, state, action) => {
		render(shown);
		expect(byTestId('step-state')?.textContent ?? null).toBe(state);
		expect(byTestId('step-action-s')?.textContent?.trim() ?? null).toBe(action);
		const marker = byTestId('step-marker')!;
		// A done step is ticked with a drawn icon, named for screen readers: no character that needs an emoji font.
		if (shown.completed) expect(marker.querySelector('svg')!.getAttribute('aria-label')).toBe(state === 'Enabled' ? 'enabled' : 'done');
		expect(marker.textContent!.trim()).toBe(shown.completed ? '' : '4');
	});

	it('carries out its action without selecting itself', () => {
		render(step(false, 'navigate:/scanner'));
		byTestId('step-action-s')!.click();
		expect(calls).toEqual(['execute']);
	});

	it('says when what it switches on is the emulated Windows host', () => {
		render(step(true, 'toggle_module:firewall', true));
		expect(byTestId('emulated-host-note-s')!.textContent).toContain('Emulated Windows host:');
		expect(byTestId('emulated-host-note-s')!.textContent).toContain('filters nothing on this computer');
	});

	it('shows no emulated-host note for this computer', () => {
		render(step(true, 'toggle_module:firewall'));
		expect(byTestId('emulated-host-note-s')).toBeNull();
	});
});
