/**
 * The firewall page's state, made anew each time the page is shown: the status with its switch,
 * the rule list loaded on request, the new-rule form, and export and import of rule files.
 */
import { openDialog, saveDialog, savedTo, type DialogFilter, type OpenDialogOptions, type SaveDialogOptions } from '$lib/api/shell';
import { dialogs, type Asking } from '$lib/components/dialogs.svelte';
import { errorText } from '$lib/errors';
import * as api from './api';
import type { FirewallRule, FirewallStatus } from './api';
import { emptyForm, formProblems, ruleFromForm, type FormProblems, type RuleForm } from './form';
import { importSummary } from './format';

/** What the page asks of the user and the shell, so tests can answer in its place. */
export interface FirewallPageUi {
	dialogs: Pick<Asking, 'confirm' | 'tell'>;
	saveDialog(options: SaveDialogOptions): Promise<string | null>;
	openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
}

export const browserUi: FirewallPageUi = { dialogs, saveDialog, openDialog };

const JSON_FILES: DialogFilter[] = [{ name: 'JSON', extensions: ['json'] }];

export const EMULATED_FIREWALL_NOTE = 'these rules are records of the emulated firewall; nothing is filtered on this computer';

export const IMPORT_QUESTION = {
	title: 'Import these rules?',
	message: 'The rules from this file are added to the firewall. Existing rules are kept.',
	confirmLabel: 'Import',
	tone: 'primary'
} as const;

/** Why a listed rule has no working Delete: the firewall removes by id only what this page added. */
export const NOT_REMOVABLE = 'Only a rule added on this page can be removed here; turn this one off with its switch instead';

export class FirewallStore {
	status = $state.raw<FirewallStatus | null>(null);
	rules = $state.raw<FirewallRule[]>([]);
	statusLoading = $state(true);
	rulesLoading = $state(false);
	rulesLoaded = $state(false);
	switching = $state(false);
	error = $state<string | null>(null);
	formShown = $state(false);
	form = $state<RuleForm>(emptyForm());
	/** Shown under each field after a Create that was not sent. */
	formErrors = $state.raw<FormProblems>({});
	/** The id each rule added on this page was given, by name: a listing gives every rule a new id. */
	addedIds = $state.raw<Record<string, string>>({});

	constructor(private readonly ui: FirewallPageUi = browserUi) {}

	async open(): Promise<void> {
		this.error = null;
		this.statusLoading = true;
		try {
			this.status = await api.getFirewallStatus();
		} catch (error) {
			console.error('Failed to load firewall status:', error);
			this.error = `Failed to load firewall status: ${errorText(error)}`;
		} finally {
			this.statusLoading = false;
		}
	}

	async switchFirewall(): Promise<void> {
		if (!this.status || this.switching) return;
		this.switching = true;
		this.error = null;
		try {
			await api.toggleFirewall(!this.status.enabled);
			this.status = await api.getFirewallStatus();
		} catch (error) {
			console.error('Failed to toggle firewall:', error);
			this.error = `Failed to toggle firewall: ${errorText(error)}. This operation requires administrator privileges. Try running the app as Administrator.`;
			// The switch shows again what the firewall really is.
			try {
				this.status = await api.getFirewallStatus();
			} catch {
				// The refusal is what the user needs to see.
			}
		} finally {
			this.switching = false;
		}
	}

	async loadRules(): Promise<void> {
		if (this.rulesLoading || this.rulesLoaded) return;
		this.rulesLoading = true;
		this.error = null;
		try {
			this.rules = await api.getFirewallRules();
			this.rulesLoaded = true;
		} catch (error) {
			console.error('Failed to load firewall rules:', error);
			this.error = `Failed to load firewall rules: ${errorText(error)}`;
		} finally {
			this.rulesLoading = false;
		}
	}

	/** The row changes at once and changes back when the firewall refuses. */
	async switchRule(id: string): Promise<void> {
		const rule = this.rules.find((r) => r.id === id);
		if (!rule) return;
		const enabled = !rule.enabled;
		this.setEnabled(id, enabled);
		try {
			await api.toggleFirewallRule(rule.name, enabled);
		} catch (error) {
			this.setEnabled(id, !enabled);
			this.error = `Failed to toggle rule: ${errorText(error)}. Requires administrator privileges.`;
		}
	}

	canDelete(rule: FirewallRule): boolean {
		return Object.hasOwn(this.addedIds, rule.name);
	}

	/** Removes a rule added on this page by the id its addition answered; a refusal shows in the error card. */
	async deleteRule(rule: FirewallRule): Promise<void> {
		if (!this.canDelete(rule)) return;
		try {
			await api.removeFirewallRule(this.addedIds[rule.name]);
			this.addedIds = Object.fromEntries(Object.entries(this.addedIds).filter(([name]) => name !== rule.name));
			this.rules = this.rules.filter((r) => r.id !== rule.id);
		} catch (error) {
			console.error('Failed to delete rule:', error);
			this.error = `Failed to delete rule: ${errorText(error)}`;
		}
	}

	toggleForm(): void {
		this.formShown = !this.formShown;
	}

	cancelForm(): void {
		this.formShown = false;
	}

	async createRule(): Promise<void> {
		this.formErrors = formProblems(this.form);
		if (Object.keys(this.formErrors).length > 0) return;
		try {
			const added = await api.addFirewallRule(ruleFromForm(this.form));
			this.addedIds = { ...this.addedIds, [added.name]: added.id };
		} catch (error) {
			await this.ui.dialogs.tell({ title: 'Rule not added', message: `Failed to add rule: ${errorText(error)}`, tone: 'error' });
			return;
		}
		this.formShown = false;
		this.form = emptyForm();
		await this.reloadRules();
	}

	async exportRules(): Promise<void> {
		try {
			const path = await this.ui.saveDialog({ defaultPath: 'firewall-rules.json', filters: JSON_FILES });
			if (!path) return;
			const exported = await api.exportFirewallRules(path);
			await this.ui.dialogs.tell({ title: 'Rules exported', message: savedTo(`${exported.rules.length} rules`, path) });
		} catch (error) {
			console.error('Failed to export rules:', error);
			await this.ui.dialogs.tell({ title: 'Rules not exported', message: 'Failed to export rules', tone: 'error' });
		}
	}

	/** An import only adds rules, so the one question is whether to add them. */
	async importRules(): Promise<void> {
		try {
			const path = await this.ui.openDialog({ filters: JSON_FILES, multiple: false });
			if (typeof path !== 'string' || !(await this.ui.dialogs.confirm(IMPORT_QUESTION))) return;
			const result = await api.importFirewallRules(path, true);
			await this.ui.dialogs.tell({ title: 'Rules imported', message: importSummary(result) });
		} catch (error) {
			console.error('Failed to import rules:', error);
			await this.ui.dialogs.tell({ title: 'Rules not imported', message: `Failed to import rules: ${errorText(error)}`, tone: 'error' });
			return;
		}
		await this.reloadRules();
	}

	private setEnabled(id: string, enabled: boolean): void {
		this.rules = this.rules.map((r) => (r.id === id ? { ...r, enabled } : r));
	}

	/** After a change that succeeded, a list that cannot be read again says so in the error card. */
	private async reloadRules(): Promise<void> {
		try {
			this.rules = await api.getFirewallRules();
		} catch (error) {
			console.error('Failed to load firewall rules:', error);
			this.error = `Failed to load firewall rules: ${errorText(error)}`;
		}
	}
}
