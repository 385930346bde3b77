import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '$lib/testing/fake-shell';
import type { HardeningStep } from './api';
import { progressOf } from './progress';
import { HardeningWizardStore, type WizardDeps } from './store.svelte';

function step(id: string, completed: boolean, action = `navigate:/${id}`): HardeningStep {
	return { id, title: id, description: '', category: 'System', completed, impact: 'high', action, emulated: false };
}

const STEPS = [
	step('fw', true, 'toggle_module:firewall'),
	step('enc', false, 'toggle_module:encryption'),
	step('vuln', true),
	step('scan_full', false, 'navigate:/scanner')
];

function fakeDeps(fail = false) {
	const calls: string[] = [];
	const deps: WizardDeps = {
		toggleModule: async (name, enabled) => {
			calls.push(`toggle ${name} ${enabled}`);
			if (fail) throw 'Unknown module: encryption';
		},
		refreshModules: async () => void calls.push('refresh'),
		navigate: async (route) => void calls.push(`navigate ${route}`)
	};
	return { deps, calls };
}

async function loaded(deps: WizardDeps) {
	installFakeShell(() => ({ ok: STEPS }));
	const store = new HardeningWizardStore(deps);
	await store.load();
	return store;
}

afterEach(() => {
	removeFakeShell();
	vi.restoreAllMocks();
});

describe('the hardening wizard', () => {
	it.each([
		[5, 8, 63, 4],
		[3, 8, 38, 6],
		[0, 5, 0, 6],
		[8, 8, 100, 1],
		[0, 0, 0, 1]
	])('with %i of %i done shows %i %% and ~%i minutes', (done, total, percent, minutes) => {
		const steps = Array.from({ length: total }, (_, i) => step(`s${i}`, i < done));
		expect(progressOf(steps)).toEqual({ completed: done, total, percent, minutesLeft: minutes });
	});

	it('switches a module on, ticks its step and highlights the next open one', async () => {
		const { deps, calls } = fakeDeps();
		const store = await loaded(deps);
		await store.execute(1);
		expect(calls).toEqual(['toggle encryption true', 'refresh']);
		expect(store.steps.map((s) => s.completed)).toEqual([true, true, true, false]);
		expect([store.active, store.executing]).toEqual([3, '']);
	});

	it('opens a page and leaves its step open', async () => {
		const { deps, calls } = fakeDeps();
		const store = await loaded(deps);
		await store.execute(3);
		expect(calls).toEqual(['navigate /scanner']);
		expect(store.steps[3].completed).toBe(false);
	});

	it('leaves a step open when its switch fails', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const { deps } = fakeDeps(true);
		const store = await loaded(deps);
		await store.execute(1);
		expect(store.steps[1].completed).toBe(false);
		expect(store.executing).toBe('');
		expect(error).toHaveBeenCalledWith('Failed to execute step:', 'Unknown module: encryption');
	});

	it('shows no steps when they cannot be read', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		installFakeShell(() => ({ err: 'gone' }));
		const store = new HardeningWizardStore(fakeDeps().deps);
		await store.load();
		expect([store.steps, store.loading]).toEqual([[], false]);
		expect(error).toHaveBeenCalledWith('Failed to load hardening steps:', 'gone');
	});

	it('highlights only open steps when clicked', async () => {
		const store = await loaded(fakeDeps().deps);
		store.select(2);
		expect(store.active).toBe(0);
		store.select(3);
		expect(store.active).toBe(3);
	});
});
