import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { IpInfo, VpnServer, VpnStatus } from './api';
import { POLL_MS, VpnStore } from './store.svelte';

const server = (id: string, country_code = 'NL'): VpnServer => ({
	id,
	name: `${id} server`,
	country: 'Netherlands',
	country_code,
	city: 'Amsterdam',
	endpoint: `${id}.example:51820`,
	public_key: 'v+qg7XPCeou0/Uf97kwHQNjdgsqkHo6sue2NV0SI1GE=',
	load: 60,
	ping: 120,
	protocol: 'WireGuard',
	free: true
});

const status = (word: VpnStatus['status'], on: VpnServer | null = null): VpnStatus => ({
	status: word,
	server: on,
	connected_at: word === 'connected' ? '2026-01-02T03:04:05+00:00' : null,
	bytes_sent: 0,
	bytes_received: 0,
	current_ip: null,
	original_ip: null
});

const ip: IpInfo = { ip: '203.0.113.7', city: 'Amsterdam', country: 'NL', isp: null, is_vpn: false };

type Answers = Record<string, Reply | ((message: ChannelMessage) => Reply)>;

function backEnd(answers: Answers) {
	return installFakeShell((message) => {
		const answer = answers[message.cmd];
		return typeof answer === 'function' ? answer(message) : answer;
	});
}

const FRESH: Answers = {
	get_vpn_servers: { ok: [server('nl-free-1'), server('jp-free-1', 'JP')] },
	get_vpn_status: { ok: status('disconnected') },
	get_ip_info: { ok: ip },
	check_vpn_requirements: { ok: { wireguard_installed: true, admin_privileges: true, wireguard_emulated: false } }
};

function newStore() {
	const alerts: string[] = [];
	const opened: string[] = [];
	const store = new VpnStore({
		tell: async ({ title, message }) => void alerts.push(message ? `${title}: ${message}` : title),
		openAddress: async (url) => void opened.push(url) });
	return { store, alerts, opened };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
	vi.useRealTimers();
	vi.restoreAllMocks();
	removeFakeShell();
});

describe('the VPN store', () => {
	it('asks for the four first answers at once and polls the status only while connected', async () => {
		const shell = backEnd(FRESH);
		const { store } = newStore();
		await store.open();
		expect(shell.commands().sort()).toEqual(['check_vpn_requirements', 'get_ip_info', 'get_vpn_servers', 'get_vpn_status']);
		expect(store.servers.map((s) => s.id)).toEqual(['nl-free-1', 'jp-free-1']);
		expect(store.ipInfo).toEqual(ip);
		expect(store.selected).toBeNull();
		expect(store.canQuickConnect).toBe(false);
		store.select(store.servers[0]);
		expect(store.canQuickConnect).toBe(true);

		await vi.advanceTimersByTimeAsync(3 * POLL_MS);
		expect(shell.count('get_vpn_status')).toBe(1);

		store.status = status('connected', server('nl-free-1'));
		await vi.advanceTimersByTimeAsync(POLL_MS);
		expect(shell.count('get_vpn_status')).toBe(2);
		store.close();
		await vi.advanceTimersByTimeAsync(3 * POLL_MS);
		expect(shell.count('get_vpn_status')).toBe(2);
	});

	it('keeps why the address lookup failed until a lookup succeeds', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		let lookup: Reply = { err: 'Failed to get public IP' };
		backEnd({ ...FRESH, get_ip_info: () => lookup });
		const { store } = newStore();
		await store.open();
		expect(store.ipInfo).toBeNull();
		expect(store.ipError).toBe('Failed to get public IP');
		lookup = { ok: ip };
		await store.loadIpInfo();
		expect(store.ipInfo).toEqual(ip);
		expect(store.ipError).toBeNull();
		store.close();
	});

	it('calls the tunnel emulated only while connected through the emulated WireGuard', async () => {
		const cases: [boolean, VpnStatus['status'], boolean][] = [
			[true, 'connected', true],
			[true, 'disconnected', false],
			[true, 'connecting', false],
			[false, 'connected', false]
		];
		for (const [emulated, word, shown] of cases) {
			backEnd({
				...FRESH,
				get_vpn_status: { ok: status(word, word === 'disconnected' ? null : server('nl-free-1')) },
				check_vpn_requirements: { ok: { wireguard_installed: true, admin_privileges: true, wireguard_emulated: emulated } }
			});
			const { store } = newStore();
			await store.open();
			expect(store.emulatedTunnel, `${emulated} ${word}`).toBe(shown);
			store.close();
			removeFakeShell();
		}
	});

	it('selects the server of a status that has one', async () => {
		backEnd({ ...FRESH, get_vpn_status: { ok: status('connected', server('local-wg', 'WG')) } });
		const { store } = newStore();
		await store.open();
		expect(store.connected).toBe(true);
		expect(store.selected?.id).toBe('local-wg');
		store.close();
	});

	it('offers Quick Connect after a taken-over tunnel is disconnected only once a catalogue server is chosen', async () => {
		const shell = backEnd({ ...FRESH, get_vpn_status: { ok: status('connected', server('local-wg', 'WG')) }, disconnect_vpn: { ok: status('disconnected') } });
		const { store } = newStore();
		await store.open();
		await store.disconnect();
		expect(store.connected).toBe(false);
		expect(store.selected?.id).toBe('local-wg');
		expect(store.canQuickConnect).toBe(false);
		store.select(store.servers[1]);
		expect(store.canQuickConnect).toBe(true);
		expect(shell.count('connect_vpn')).toBe(0);
		store.close();
	});

	it('connects, selects the server and asks for the address again', async () => {
		const connected = status('connected', server('jp-free-1', 'JP'));
		const shell = backEnd({ ...FRESH, connect_vpn: { ok: connected } });
		const { store, alerts } = newStore();
		await store.open();
		const pending = store.connect(store.servers[1]);
		expect(store.busy).toBe(true);
		expect(store.connectingId).toBe('jp-free-1');
		await pending;
		expect(shell.messages.find((m) => m.cmd === 'connect_vpn')?.serverId).toBe('jp-free-1');
		expect(store.status).toEqual(connected);
		expect(store.selected?.id).toBe('jp-free-1');
		expect(shell.count('get_ip_info')).toBe(2);
		expect(store.busy).toBe(false);
		expect(store.connectingId).toBeNull();
		expect(alerts).toEqual([]);

		await store.connect(store.servers[0]);
		expect(shell.count('connect_vpn')).toBe(1);
		store.close();
	});

	it('alerts a failed connection with the back end text and keeps the status it had', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const text = 'WireGuard is not installed. Download it at https://www.wireguard.com/install/';
		const shell = backEnd({ ...FRESH, connect_vpn: { err: text } });
		const { store, alerts } = newStore();
		await store.open();
		await store.connect(store.servers[0]);
		expect(alerts).toEqual([`Connection failed: ${text}`]);
		expect(error).toHaveBeenCalledWith('Failed to connect:', text);
		expect(store.status.status).toBe('disconnected');
		expect(shell.count('get_vpn_status')).toBe(1);
		expect(store.busy).toBe(false);
		store.close();
	});

	it('disconnects only when connected, and keeps the old state when that fails', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		let answer: Reply = { ok: status('disconnected') };
		const shell = backEnd({ ...FRESH, disconnect_vpn: () => answer });
		const { store } = newStore();
		await store.open();
		await store.disconnect();
		expect(shell.count('disconnect_vpn')).toBe(0);

		store.status = status('connected', server('nl-free-1'));
		answer = { err: 'busy' };
		await store.disconnect();
		expect(error).toHaveBeenCalledWith('Failed to disconnect:', 'busy');
		expect(store.connected).toBe(true);

		answer = { ok: status('disconnected') };
		await store.disconnect();
		expect(store.status.status).toBe('disconnected');
		expect(shell.count('get_ip_info')).toBe(2);
		expect(store.busy).toBe(false);
		store.close();
	});

	it.each([
		['before the requirements are known', { err: 'down' }, true, 'Checking whether WireGuard is installed…'],
		['without WireGuard', { ok: { wireguard_installed: false, admin_privileges: true, wireguard_emulated: false } }, true, 'WireGuard is not installed'],
		['with no server chosen', FRESH.check_vpn_requirements, false, 'Choose a server from the list'],
		['with WireGuard and a server', FRESH.check_vpn_requirements, true, null]
	] as [string, Reply, boolean, string | null][])('says why Quick Connect cannot act %s', async (_when, requirements, choose, reason) => {
		backEnd({ ...FRESH, check_vpn_requirements: requirements });
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const { store } = newStore();
		await store.open();
		if (choose) store.select(store.servers[0]);
		expect(store.quickConnectBlocked).toBe(reason);
		expect(store.canQuickConnect).toBe(reason === null);
		store.close();
	});

	it('leaves old values in place and writes the console lines when the first requests fail', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		installFakeShell(() => ({ err: 'down' }));
		const { store } = newStore();
		await store.open();
		expect(store.servers).toEqual([]);
		expect(store.ipInfo).toBeNull();
		expect(store.requirements).toBeNull();
		expect(store.canQuickConnect).toBe(false);
		for (const line of ['Failed to load servers:', 'Failed to load status:', 'Failed to load IP info:', 'Failed to check requirements:'])
			expect(error).toHaveBeenCalledWith(line, 'down');
		store.close();
	});

	it('opens the installer address, or writes why it could not', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const url = 'https://download.wireguard.com/windows-client/wireguard-installer.exe';
		let answer: Reply = { ok: url };
		backEnd({ get_wireguard_download_url: () => answer });
		const { store, opened } = newStore();
		await store.download();
		expect(opened).toEqual([url]);
		answer = { err: 'no' };
		await store.download();
		expect(error).toHaveBeenCalledWith('Failed to get download URL:', 'no');
	});

	it('does not select another server while connected', () => {
		const { store } = newStore();
		store.select(server('nl-free-1'));
		store.status = status('connected', server('nl-free-1'));
		store.select(server('jp-free-1', 'JP'));
		expect(store.selected?.id).toBe('nl-free-1');
	});
});
