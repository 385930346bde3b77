/** The isolation page's state: what it loaded, its panels and forms, and the actions with their alerts. */
import { sendCommand } from '$lib/api/channel';
import * as api from './api';
import { CONFIGURATION_NOT_SAVED, NO_EVENTS, logLines, type RecordKind } from './view';

export interface Dialogs {
	alert(text: string): void;
	/** True when the user agreed. */
	confirm(question: string): Promise<boolean>;
	/** The text typed, or null when cancelled. */
	prompt(title: string, label: string): Promise<string | null>;
}

export type Tab = 'dashboard' | 'sandboxes' | 'containers' | 'profiles';

/** A card's open panel. */
export interface OpenCard {
	kind: RecordKind;
	id: string;
}

/**
 * Asked for by the page, but the back end has no handler for them: each answers the failure for an
 * unknown command, and the page says that it failed.
 */
const unbacked = {
	deleteSandbox: (sandboxId: string) => sendCommand('delete_sandbox', { sandboxId }),
	deleteContainer: (containerId: string) => sendCommand('delete_container', { containerId }),
	createProfile: (name: string, description: string, isolationLevel: string) =>
		sendCommand('create_isolation_profile', { name, description, isolationLevel }),
	updateProfile: (profileId: string, name: string, description: string) =>
		sendCommand('update_isolation_profile', { profileId, name, description })
};

/** Events read for a log panel: the store's whole list, not only the newest hundred. */
export const LOG_EVENT_LIMIT = 100_000;

const emptyProfileForm = () => ({ name: '', description: '', isolationLevel: 'Standard' });

const sameCard = (a: OpenCard | null, kind: RecordKind, id: string) => a !== null && a.kind === kind && a.id === id;

export class IsolationStore {
	loading = $state(true);
	dashboard = $state<api.IsolationDashboard | null>(null);
	sandboxes = $state<api.Sandbox[]>([]);
	containers = $state<api.Container[]>([]);
	profiles = $state<api.IsolationProfile[]>([]);
	tab = $state<Tab>('dashboard');
	showProfileForm = $state(false);
	profileForm = $state(emptyProfileForm());
	configuring = $state.raw<OpenCard | null>(null);
	viewingLogs = $state.raw<OpenCard | null>(null);
	/** The open log panel's lines; null while they are read. */
	logs = $state<string[] | null>(null);
	editingProfile = $state<string | null>(null);
	editForm = $state({ name: '', description: '' });

	constructor(private dialogs: Dialogs) {}

	async load() {
		try {
			this.dashboard = await api.getIsolationDashboard();
			this.sandboxes = await api.getSandboxes();
			this.containers = await api.getContainers();
			this.profiles = await api.getIsolationProfiles();
		} catch (error) {
			console.error('Failed to load isolation data:', error);
		} finally {
			this.loading = false;
		}
	}

	/** The id the create buttons send for the n-th profile: empty when there is none. */
	profileId(index: number): string {
		return this.profiles[index]?.id ?? '';
	}

	/** Runs `call`, then reloads; a failure goes to the console with its error and to an alert. */
	private async act(failure: string, call: () => Promise<unknown>): Promise<boolean> {
		try {
			await call();
		} catch (error) {
			console.error(`${failure}:`, error);
			this.dialogs.alert(failure);
			return false;
		}
		await this.load();
		return true;
	}

	startSandbox = (id: string) => this.act('Failed to start sandbox', () => api.startSandbox(id));
	stopSandbox = (id: string) => this.act('Failed to stop sandbox', () => api.stopSandbox(id));
	startContainer = (id: string) => this.act('Failed to start container', () => api.startContainer(id));
	stopContainer = (id: string) => this.act('Failed to stop container', () => api.stopContainer(id));

	async createSandbox(profileId: string) {
		const name = await this.dialogs.prompt('New sandbox', 'Enter sandbox name:');
		if (!name) return;
		await this.act('Failed to create sandbox', () => api.createSandbox(name, profileId));
	}

	async createContainer(profileId: string) {
		const name = await this.dialogs.prompt('New container', 'Enter container name:');
		if (!name) return;
		const image = await this.dialogs.prompt('New container', 'Enter container image:');
		if (!image) return;
		await this.act('Failed to create container', () => api.createContainer(name, image, profileId));
	}

	async deleteSandbox(id: string) {
		if (!(await this.dialogs.confirm('Delete this sandbox? This action cannot be undone.'))) return;
		await this.act('Failed to delete sandbox', () => unbacked.deleteSandbox(id));
	}

	async deleteContainer(id: string) {
		if (!(await this.dialogs.confirm('Delete this container? This action cannot be undone.'))) return;
		await this.act('Failed to delete container', () => unbacked.deleteContainer(id));
	}

	/** On failure the form stays open with what was typed. */
	async createProfile() {
		const f = this.profileForm;
		if (!(await this.act('Failed to create profile', () => unbacked.createProfile(f.name, f.description, f.isolationLevel))))
			return;
		this.showProfileForm = false;
		this.profileForm = emptyProfileForm();
	}

	toggleEdit(profile: api.IsolationProfile) {
		if (this.editingProfile === profile.id) {
			this.editingProfile = null;
			return;
		}
		this.editingProfile = profile.id;
		this.editForm = { name: profile.name, description: profile.description };
	}

	/** On failure the panel stays open with what was typed. */
	async saveProfile(profileId: string) {
		const { name, description } = this.editForm;
		if (!(await this.act('Failed to update profile', () => unbacked.updateProfile(profileId, name, description)))) return;
		this.editingProfile = null;
	}

	toggleConfigure(kind: RecordKind, id: string) {
		this.configuring = sameCard(this.configuring, kind, id) ? null : { kind, id };
	}

	/** No command changes these settings, so nothing is sent and nothing is claimed; the panel closes. */
	saveConfiguration() {
		this.configuring = null;
		this.dialogs.alert(CONFIGURATION_NOT_SAVED);
	}

	async toggleLogs(kind: RecordKind, id: string) {
		if (sameCard(this.viewingLogs, kind, id)) {
			this.viewingLogs = null;
			return;
		}
		const card = { kind, id };
		this.viewingLogs = card;
		this.logs = null;
		let lines: string[];
		try {
			lines = logLines(await api.getIsolationEvents(LOG_EVENT_LIMIT), kind, id);
		} catch (error) {
			console.error('Failed to load isolation events:', error);
			lines = [`Failed to load events: ${String(error)}`];
		}
		// A panel moved on while the events were read shows nothing of this card.
		if (this.viewingLogs === card) this.logs = lines.length > 0 ? lines : [NO_EVENTS];
	}
}
