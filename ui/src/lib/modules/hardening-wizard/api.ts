/** The hardening wizard's commands and the steps they answer. */
import { callCommand } from '$lib/api/channel';

export interface HardeningStep {
	id: string;
	title: string;
	description: string;
	category: string;
	completed: boolean;
	impact: string;
	action: string;
	/** What the step acts on is the emulated Windows host. */
	emulated: boolean;
}

export const getHardeningSteps = () => callCommand<HardeningStep[]>('get_hardening_steps');
