/**
 * The hardening wizard's state: the steps as last read, the highlighted step and the one being
 * carried out. A switched-on module ticks its step here without asking the back end again.
 */
import { goto } from '$app/navigation';
import { toggleModule } from '$lib/stores/api';
import { invalidate } from '$lib/stores/cache';
import { moduleStatusStore } from '$lib/stores/moduleStatus';
import { getHardeningSteps, type HardeningStep } from './api';
import { actionOf, progressOf } from './progress';

/** What a step does outside the page, so tests can stand in for it. */
export interface WizardDeps {
	toggleModule(name: string, enabled: boolean): Promise<unknown>;
	refreshModules(): Promise<unknown>;
	navigate(route: string): Promise<unknown>;
}

export const browserDeps: WizardDeps = {
	toggleModule,
	refreshModules: () => {
		// A switch changes the score as well as the list.
		invalidate('module_statuses', 'security_score');
		return moduleStatusStore.fetch();
	},
	navigate: (route) => goto(route)
};

export class HardeningWizardStore {
	steps = $state.raw<HardeningStep[]>([]);
	loading = $state(true);
	active = $state(0);
	executing = $state('');
	progress = $derived(progressOf(this.steps));

	constructor(private readonly deps: WizardDeps = browserDeps) {}

	async load(): Promise<void> {
		try {
			this.steps = await getHardeningSteps();
		} catch (error) {
			console.error('Failed to load hardening steps:', error);
		} finally {
			this.loading = false;
		}
	}

	select(index: number): void {
		if (!this.steps[index]?.completed) this.active = index;
	}

	async execute(index: number): Promise<void> {
		const step = this.steps[index];
		if (!step) return;
		this.executing = step.id;
		try {
			const action = actionOf(step);
			if (action.kind === 'toggle') {
				await this.deps.toggleModule(action.module, true);
				await this.deps.refreshModules();
				this.steps = this.steps.map((s, i) => (i === index ? { ...s, completed: true } : s));
				const next = this.steps.findIndex((s, i) => i > index && !s.completed);
				if (next >= 0) this.active = next;
			} else if (action.kind === 'navigate') {
				await this.deps.navigate(action.route);
			}
		} catch (error) {
			console.error('Failed to execute step:', error);
		} finally {
			this.executing = '';
		}
	}
}
