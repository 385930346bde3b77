/**
 * The firewall page's state, made anew each time the page is shown: the status with its switch,
 * the rule list loaded on request, the new-rule form, and export and import of rule files.
 */
import { openDialog, saveDialog, savedTo, type DialogFilter, type OpenDialogOptions, type SaveDialogOptions } from '$lib/api/shell';
import { errorText } from '$lib/errors';
import * as api from './api';
import type { FirewallRule, FirewallStatus } from './api';
import { emptyForm, ruleFromForm, type RuleForm } from './form';
import { importSummary } from './format';

/** What the page asks of the window and the shell, so tests can answer in its place. */
export interface FirewallPageUi {
	alert(message: string): void;
	confirm(message: string): boolean;
	saveDialog(options: SaveDialogOptions): Promise<string | null>;
	openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
}

export const browserUi: FirewallPageUi = {
	alert: (message) => window.alert(message),
	confirm: (message) => window.confirm(message),
	saveDialog,
	openDialog
};

const JSON_FILES: DialogFilter[] = [{ name: 'JSON', extensions: ['json'] }];

export const EMULATED_FIREWALL_NOTE = 'these rules are records of the emulated firewall; nothing is filtered on this computer';

export const IMPORT_QUESTION = 'Add the rules from this file to the firewall? Existing rules are kept.';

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

	/** Only rules added while the program runs can be removed by id; a refusal shows in the error card. */
	async deleteRule(id: string): Promise<void> {
		try {
			await api.removeFirewallRule(id);
			this.rules = this.rules.filter((r) => r.id !== id);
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
		if (!this.form.name) {
			this.ui.alert('Rule name is required');
			return;
		}
		try {
			await api.addFirewallRule(ruleFromForm(this.form));
		} catch (error) {
			this.ui.alert(`Failed to add rule: ${errorText(error)}`);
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
			this.ui.alert(savedTo(`${exported.rules.length} rules`, path));
		} catch (error) {
			console.error('Failed to export rules:', error);
			this.ui.alert('Failed to export rules');
		}
	}

	/** An import only adds rules, so the one question is whether to add them. */
	async importRules(): Promise<void> {
		try {
			const path = await this.ui.openDialog({ filters: JSON_FILES, multiple: false });
			if (typeof path !== 'string' || !this.ui.confirm(IMPORT_QUESTION)) return;
			const result = await api.importFirewallRules(path, true);
			this.ui.alert(importSummary(result));
		} catch (error) {
			console.error('Failed to import rules:', error);
			this.ui.alert(`Failed to import rules: ${errorText(error)}`);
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
