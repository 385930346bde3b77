/** The VPN page's state: what the back end last answered, the chosen server, and the status poll. */
import { openLink } from '$lib/api/shell';
import { dialogs, type Asking } from '$lib/components/dialogs.svelte';
import { errorText } from '$lib/errors';
import {
	checkVpnRequirements,
	connectVpn,
	disconnectVpn,
	getIpInfo,
	getVpnServers,
	getVpnStatus,
	getWireguardDownloadUrl,
	type IpInfo,
	type VpnRequirements,
	type VpnServer,
	type VpnStatus
} from './api';

export const POLL_MS = 5000;

export const EMULATED_TUNNEL_NOTE = 'this tunnel is a record of the emulated WireGuard; no traffic is routed through it on this computer';

const FIRST_STATUS: VpnStatus = {
	status: 'disconnected',
	server: null,
	connected_at: null,
	bytes_sent: 0,
	bytes_received: 0,
	current_ip: null,
	original_ip: null
};

export interface VpnPageEnvironment {
	tell: Asking['tell'];
	openAddress: (url: string) => Promise<void>;
}

const BROWSER: VpnPageEnvironment = {
	tell: (options) => dialogs.tell(options),
	openAddress: (url) => openLink(url)
};

export class VpnStore {
	status = $state.raw<VpnStatus>(FIRST_STATUS);
	servers = $state.raw<VpnServer[]>([]);
	selected = $state.raw<VpnServer | null>(null);
	ipInfo = $state.raw<IpInfo | null>(null);
	/** Why the last address lookup failed; null once one succeeded. */
	ipError = $state<string | null>(null);
	requirements = $state.raw<VpnRequirements | null>(null);
	busy = $state(false);
	connectingId = $state<string | null>(null);
	connected = $derived(this.status.status === 'connected');
	connecting = $derived(this.status.status === 'connecting');
	/**
	 * Why Quick Connect cannot act now, in plain words; null when it can. It waits for the
	 * requirements, needs WireGuard, and a server of the catalogue: a tunnel taken over from
	 * elsewhere stays selected after it is disconnected, and connecting to it by id could only fail.
	 */
	quickConnectBlocked = $derived.by((): string | null => {
		if (this.busy) return 'Connecting…';
		if (this.requirements === null) return 'Checking whether WireGuard is installed…';
		if (!this.requirements.wireguard_installed) return 'WireGuard is not installed';
		if (!this.servers.some((server) => server.id === this.selected?.id)) return 'Choose a server from the list';
		return null;
	});
	canQuickConnect = $derived(this.quickConnectBlocked === null);
	/** The connected tunnel is the emulated stand-in, which carries no traffic. */
	emulatedTunnel = $derived(this.connected && this.requirements?.wireguard_emulated === true);

	#timer: ReturnType<typeof setInterval> | null = null;
	#closed = false;
	readonly #env: VpnPageEnvironment;

	constructor(env: VpnPageEnvironment = BROWSER) {
		this.#env = env;
	}

	/** The four first requests at once; the poll starts once all have ended. */
	async open(): Promise<void> {
		this.#closed = false;
		await Promise.allSettled([this.loadServers(), this.loadStatus(), this.loadIpInfo(), this.loadRequirements()]);
		if (this.#closed) return;
		this.#timer = setInterval(() => {
			if (this.connected) void this.loadStatus();
		}, POLL_MS);
	}

	close(): void {
		this.#closed = true;
		if (this.#timer !== null) clearInterval(this.#timer);
		this.#timer = null;
	}

	async loadServers(): Promise<void> {
		try {
			this.servers = await getVpnServers();
		} catch (error) {
			console.error('Failed to load servers:', error);
		}
	}

	async loadStatus(): Promise<void> {
		try {
			const status = await getVpnStatus();
			this.status = status;
			if (status.server) this.selected = status.server;
		} catch (error) {
			console.error('Failed to load status:', error);
		}
	}

	async loadIpInfo(): Promise<void> {
		try {
			this.ipInfo = await getIpInfo();
			this.ipError = null;
		} catch (error) {
			console.error('Failed to load IP info:', error);
			this.ipError = String(error);
		}
	}

	async loadRequirements(): Promise<void> {
		try {
			this.requirements = await checkVpnRequirements();
		} catch (error) {
			console.error('Failed to check requirements:', error);
		}
	}

	select(server: VpnServer): void {
		if (this.connected) return;
		this.selected = server;
	}

	async connect(server: VpnServer): Promise<void> {
		if (this.connected || this.connecting) return;
		this.busy = true;
		this.connectingId = server.id;
		try {
			this.status = await connectVpn(server.id);
			this.selected = server;
			await this.loadIpInfo();
		} catch (error) {
			console.error('Failed to connect:', error);
			await this.#env.tell({ title: 'Connection failed', message: errorText(error), tone: 'error' });
		} finally {
			this.busy = false;
			this.connectingId = null;
		}
	}

	async disconnect(): Promise<void> {
		if (!this.connected) return;
		this.busy = true;
		try {
			this.status = await disconnectVpn();
			await this.loadIpInfo();
		} catch (error) {
			console.error('Failed to disconnect:', error);
		} finally {
			this.busy = false;
		}
	}

	async download(): Promise<void> {
		try {
			await this.#env.openAddress(await getWireguardDownloadUrl());
		} catch (error) {
			console.error('Failed to get download URL:', error);
		}
	}
}
