/** The plugins page's state: the list, the detail dialog and the last failure; the uninstall question goes through the page's dialogs. */
import { dialogs, type Asking } from '$lib/components/dialogs.svelte';
import { errorText } from '$lib/errors';
import { isolated } from '$lib/utils/wording';
import { getPluginInfo, getPlugins, togglePlugin, uninstallPlugin, type Plugin, type PluginInfo } from './api';
import { pluginCounts } from './view';

export class PluginsStore {
	plugins = $state.raw<Plugin[]>([]);
	loading = $state(true);
	detail = $state.raw<PluginInfo | null>(null);
	dialogOpen = $state(false);
	/** The last failure, shown on the page as well as in the console; cleared by the next success. */
	error = $state<string | null>(null);
	counts = $derived(pluginCounts(this.plugins));

	/** `ask`: the page's dialogs; tests give their own answers. */
	constructor(private readonly ask: Pick<Asking, 'confirm'> = dialogs) {}

	async load(): Promise<void> {
		this.loading = true;
		try {
			this.plugins = await getPlugins();
			this.error = null;
		} catch (error) {
			this.#fail('Failed to load plugins:', error);
		} finally {
			this.loading = false;
		}
	}

	/** Switches a plugin to the opposite of what it shows; the answered record replaces it. */
	async toggle(plugin: Plugin): Promise<Plugin | null> {
		try {
			const changed = await togglePlugin(plugin.id, !plugin.enabled);
			this.plugins = this.plugins.map((p) => (p.id === changed.id ? changed : p));
			this.error = null;
			return changed;
		} catch (error) {
			this.#fail('Failed to toggle plugin:', error);
			return null;
		}
	}

	async openDetails(pluginId: string): Promise<void> {
		const info = await this.#info(pluginId);
		if (!info) return;
		this.detail = info;
		this.dialogOpen = true;
	}

	/** The dialog's switch: shows what the back end answers, then reads the figures again. */
	async toggleDetail(): Promise<void> {
		const shown = this.detail;
		if (!shown) return;
		const changed = await this.toggle(shown.plugin);
		if (!changed || this.detail?.plugin.id !== changed.id) return;
		this.detail = { ...this.detail, plugin: changed };
		const info = await this.#info(changed.id);
		if (info && this.detail?.plugin.id === info.plugin.id) this.detail = info;
	}

	async uninstallDetail(): Promise<void> {
		const plugin = this.detail?.plugin;
		if (!plugin) return;
		const confirmed = await this.ask.confirm({
			title: 'Uninstall plugin',
			message: `Uninstall "${isolated(plugin.name)}"? This cannot be undone.`,
			confirmLabel: 'Uninstall'
		});
		if (!confirmed) return;
		try {
			await uninstallPlugin(plugin.id);
			this.plugins = this.plugins.filter((p) => p.id !== plugin.id);
			this.closeDetails();
			this.error = null;
		} catch (error) {
			this.#fail('Failed to uninstall plugin:', error);
		}
	}

	closeDetails(): void {
		this.dialogOpen = false;
	}

	async #info(pluginId: string): Promise<PluginInfo | null> {
		try {
			const info = await getPluginInfo(pluginId);
			this.error = null;
			return info;
		} catch (error) {
			this.#fail('Failed to get plugin info:', error);
			return null;
		}
	}

	#fail(prefix: string, error: unknown): void {
		console.error(prefix, error);
		this.error = `${prefix} ${errorText(error)}`;
	}
}
