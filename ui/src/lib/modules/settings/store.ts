/** The settings page's state: the settings form and the key panel (both runes classes), loaded one after the other. */
import { SettingsForm } from './form.svelte';
import { KeyPanel } from './keyPanel.svelte';

export class SettingsStore {
	constructor(
		readonly form = new SettingsForm(),
		readonly keys = new KeyPanel()
	) {}

	/** The key panel asks only once the settings have answered, so that the page's first request is theirs. */
	async load(): Promise<void> {
		await this.form.load();
		await this.keys.load();
	}

	/** Stops the key panel's pending message clear when the page goes away. */
	dispose(): void {
		this.keys.dispose();
	}
}
