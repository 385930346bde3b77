/**
 * The state of /flagship/[id]: the live data of the three items that have it, loaded when the
 * item is shown and on "Refresh", with the latest dry run and rule-pack verification.
 */
import * as api from './api';
import type { AttackSurfaceSnapshot, DryRunResult, ResponsePlaybook, RulePackStatus, RulePackVerification } from './api';
import { DRY_RUN_TARGET, liveKind, type LiveKind } from './catalogue';

export const LOAD_FAILED = 'Failed to load enhancement data';

export const EMULATED_PLAYBOOKS_NOTE =
	"a blocked address becomes a rule of the emulated firewall and a disabled startup item is removed from the emulated registry, so neither changes this computer; ended processes and quarantined files are this computer's";

const LOADERS: Record<LiveKind, (store: FlagshipItemStore) => Promise<void>> = {
	playbooks: async (store) => {
		store.playbooks = await api.getAutonomousResponsePlaybooks();
	},
	'attack-surface': async (store) => {
		store.snapshot = await api.getAttackSurfaceSnapshot();
	},
	'rule-packs': async (store) => {
		store.rulePacks = await api.getSignedRulePackStatus();
	}
};

export class FlagshipItemStore {
	id = $state('');
	loading = $state(false);
	error = $state<string | null>(null);
	playbooks = $state.raw<ResponsePlaybook[] | null>(null);
	snapshot = $state.raw<AttackSurfaceSnapshot | null>(null);
	rulePacks = $state.raw<RulePackStatus | null>(null);
	dryRun = $state.raw<DryRunResult | null>(null);
	verification = $state.raw<RulePackVerification | null>(null);
	/** Some playbook shown acts on records of the emulated Windows host. */
	playbooksActOnEmulatedHost = $derived(this.playbooks?.some((playbook) => playbook.emulated) ?? false);

	/** Counts the items shown, so that an answer for an item no longer shown is dropped. */
	private shown = 0;

	get live(): LiveKind | null {
		return liveKind(this.id);
	}

	async show(id: string): Promise<void> {
		this.id = id;
		this.shown += 1;
		this.error = null;
		this.dryRun = null;
		this.verification = null;
		if (this.live) await this.load();
	}

	async load(): Promise<void> {
		const kind = this.live;
		if (!kind) return;
		const shown = this.shown;
		this.loading = true;
		this.error = null;
		try {
			await LOADERS[kind](this);
		} catch (error) {
			// A back-end failure arrives as a bare text and shows as the general message.
			if (shown === this.shown) this.error = error instanceof Error ? error.message : LOAD_FAILED;
		} finally {
			if (shown === this.shown) this.loading = false;
		}
	}

	/** A failed dry run leaves the shown answer as it was; the command wrapper logs it. */
	async dryRunOf(playbookId: string): Promise<void> {
		try {
			this.dryRun = await api.runAutonomousResponseDryRun(playbookId, DRY_RUN_TARGET);
		} catch {
			// logged by the wrapper
		}
	}

	async refreshSnapshot(): Promise<void> {
		try {
			this.snapshot = await api.refreshAttackSurfaceSnapshot();
		} catch {
			// logged by the wrapper
		}
	}

	async verify(packId: string): Promise<void> {
		try {
			this.verification = await api.verifyRulePackSignature(packId);
			this.rulePacks = await api.getSignedRulePackStatus();
		} catch {
			// logged by the wrapper
		}
	}
}
