/** The settings page's copy of AppSettings: loaded once, changed by the switches, saved whole. */
import { get } from 'svelte/store';
import { getSettings, updateSettings, type AppSettings } from './api';
import { isDark, themeStore } from '$lib/stores/theme';
import { flipBehaviour, flipModule, withTheme, type BehaviourField } from './switches';

export interface SettingsDeps {
	load(): Promise<AppSettings>;
	save(settings: AppSettings): Promise<unknown>;
	/** Toggles the page theme and tells whether it is dark afterwards. */
	toggleTheme(): boolean;
}

const shellDeps: SettingsDeps = {
	load: getSettings,
	save: updateSettings,
	toggleTheme: () => {
		themeStore.toggle();
		return get(isDark);
	}
};

export class SettingsForm {
	settings = $state<AppSettings | null>(null);
	loading = $state(true);
	saving = $state(false);

	// Saves go out one after another, so that the back end keeps the last switch's record even
	// where the transport could deliver two requests out of order.
	#queue: Promise<void> = Promise.resolve();

	constructor(private readonly deps: SettingsDeps = shellDeps) {}

	async load(): Promise<void> {
		try {
			this.settings = await this.deps.load();
		} catch (error) {
			console.error('Failed to load settings:', error);
		} finally {
			this.loading = false;
		}
	}

	toggleBehaviour(field: BehaviourField): Promise<void> {
		return this.#change((settings) => flipBehaviour(settings, field));
	}

	toggleModule(id: string): Promise<void> {
		return this.#change((settings) => flipModule(settings, id));
	}

	/** The theme is not saved by itself; it travels with the next save. */
	toggleTheme(): void {
		const dark = this.deps.toggleTheme();
		if (this.settings) this.settings = withTheme(this.settings, dark);
	}

	#change(edit: (settings: AppSettings) => AppSettings): Promise<void> {
		if (!this.settings) return Promise.resolve();
		this.settings = edit(this.settings);
		return this.#save($state.snapshot(this.settings) as AppSettings);
	}

	#save(record: AppSettings): Promise<void> {
		const run = async () => {
			this.saving = true;
			try {
				await this.deps.save(record);
			} catch (error) {
				console.error('Failed to save settings:', error);
			} finally {
				this.saving = false;
			}
		};
		this.#queue = this.#queue.then(run);
		return this.#queue;
	}
}
