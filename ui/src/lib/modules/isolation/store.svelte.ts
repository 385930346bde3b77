/** The isolation page's state: what it loaded, its panels, and the actions with what they tell the user. */
import { dialogs as pageDialogs, type Asking } from '$lib/components/dialogs.svelte';
import { fieldError } from '$lib/components/fieldChecks';
import * as api from './api';
import { NO_EVENTS, logLines, type RecordKind } from './view';

/** The questions the page asks, so that tests can answer them. */
export type Dialogs = Pick<Asking, 'askText' | 'tell'>;

export type Tab = 'dashboard' | 'sandboxes' | 'containers' | 'profiles';

/** A card's open panel. */
export interface OpenCard {
	kind: RecordKind;
	id: string;
}

/** Events read for a log panel: the store's whole list, not only the newest hundred. */
export const LOG_EVENT_LIMIT = 100_000;

const sameCard = (a: OpenCard | null, kind: RecordKind, id: string) => a !== null && a.kind === kind && a.id === id;

export class IsolationStore {
	loading = $state(true);
	dashboard = $state<api.IsolationDashboard | null>(null);
	sandboxes = $state<api.Sandbox[]>([]);
	containers = $state<api.Container[]>([]);
	profiles = $state<api.IsolationProfile[]>([]);
	tab = $state<Tab>('dashboard');
	configuring = $state.raw<OpenCard | null>(null);
	viewingLogs = $state.raw<OpenCard | null>(null);
	/** The open log panel's lines; null while they are read. */
	logs = $state<string[] | null>(null);

	constructor(private dialogs: Dialogs = pageDialogs) {}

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

	/** Runs `call`, then reloads; a failure goes to the console with its error and is told to the user. */
	private async act(failure: string, call: () => Promise<unknown>): Promise<void> {
		try {
			await call();
		} catch (error) {
			console.error(`${failure}:`, error);
			await this.dialogs.tell({ title: failure, tone: 'error' });
			return;
		}
		await this.load();
	}

	/**
	 * Asks for one line of text; null when cancelled, left empty or refused as too long (which the
	 * user is told, in the words of the field).
	 */
	private async ask(title: string, field: string): Promise<string | null> {
		const text = await this.dialogs.askText({ title, field, confirmLabel: 'Create' });
		if (!text?.trim()) return null;
		const error = fieldError(field, text);
		if (error) {
			await this.dialogs.tell({ title: `${title}: not created`, message: error, tone: 'error' });
			return null;
		}
		return text;
	}

	startSandbox = (id: string) => this.act('Failed to start sandbox', () => api.startSandbox(id));
	stopSandbox = (id: string) => this.act('Failed to stop sandbox', () => api.stopSandbox(id));
	startContainer = (id: string) => this.act('Failed to start container', () => api.startContainer(id));
	stopContainer = (id: string) => this.act('Failed to stop container', () => api.stopContainer(id));

	async createSandbox(profileId: string) {
		const name = await this.ask('New sandbox', 'Sandbox name');
		if (name === null) return;
		await this.act('Failed to create sandbox', () => api.createSandbox(name, profileId));
	}

	async createContainer(profileId: string) {
		const name = await this.ask('New container', 'Container name');
		if (name === null) return;
		const image = await this.ask('New container', 'Container image');
		if (image === null) return;
		await this.act('Failed to create container', () => api.createContainer(name, image, profileId));
	}

	toggleConfigure(kind: RecordKind, id: string) {
		this.configuring = sameCard(this.configuring, kind, id) ? null : { kind, id };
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
