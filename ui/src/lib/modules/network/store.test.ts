import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '$lib/testing/fake-shell';
import { CONNECTIONS, DOMAINS, PROFILE, RULES, STATS, STATUS, networkReplies } from './fake-network';
import { COPIED_MS, NetworkPageStore, REFRESH_INTERVAL_MS } from './store.svelte';

const FIVE = [
	'get_network_connections',
	'get_network_stats',
	'get_little_snitch_status',
	'get_little_snitch_rules',
	'get_little_snitch_domain_trust'
];

let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
	error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
	removeFakeShell();
	vi.useRealTimers();
});

describe('the network page store', () => {
	it('loads the five at once and takes them together', async () => {
		const shell = installFakeShell(networkReplies());
		const network = new NetworkPageStore();
		expect(network.loading).toBe(true);
		await network.load();
		expect(shell.commands()).toEqual(FIVE);
		expect(network.loading).toBe(false);
		expect(network.connections).toEqual(CONNECTIONS);
		expect(network.stats).toEqual(STATS);
		expect(network.status).toEqual(STATUS);
		expect(network.rules).toEqual(RULES);
		expect(network.domains).toEqual(DOMAINS);
		expect(network.trustCounts).toEqual({ trusted: 1, unknown: 1, suspicious: 0 });
		expect(network.showsSnitchPanel).toBe(true);
	});

	it('takes an empty list for failed rules or domains', async () => {
		installFakeShell(networkReplies({ get_little_snitch_rules: 'x', get_little_snitch_domain_trust: 'y' }));
		const network = new NetworkPageStore();
		await network.load();
		expect(network.connections).toEqual(CONNECTIONS);
		expect(network.rules).toEqual([]);
		expect(network.domains).toEqual([]);
	});

	it.each(['get_network_connections', 'get_network_stats', 'get_little_snitch_status'])(
		'keeps the data it had when %s fails, and says so on the console',
		async (failing) => {
			const shell = installFakeShell(networkReplies());
			const network = new NetworkPageStore();
			await network.load();
			removeFakeShell();
			installFakeShell(networkReplies({ [failing]: 'Failed to run netstat: gone' }));
			await network.load();
			expect(network.connections).toEqual(CONNECTIONS);
			expect(network.stats).toEqual(STATS);
			expect(network.rules).toEqual(RULES);
			expect(error).toHaveBeenCalledWith('Failed to load network data:', 'Failed to run netstat: gone');
			expect(shell.count('get_network_connections')).toBe(1);
		}
	);

	it('ends loading with nothing when the first load fails', async () => {
		installFakeShell(networkReplies({ get_network_connections: 'Failed to run netstat: gone' }));
		const network = new NetworkPageStore();
		await network.load();
		expect(network.loading).toBe(false);
		expect(network.stats).toBeNull();
		expect(network.showsSnitchPanel).toBe(false);
	});

	it('reloads every 5 seconds after the first load, until stopped', async () => {
		vi.useFakeTimers();
		const shell = installFakeShell(networkReplies());
		const network = new NetworkPageStore();
		await network.start();
		expect(shell.count('get_network_stats')).toBe(1);
		await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS * 3);
		expect(shell.count('get_network_stats')).toBe(4);
		network.stop();
		await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS * 3);
		expect(shell.count('get_network_stats')).toBe(4);
	});

	it('starts no timer when the page was left before its first load ended', async () => {
		vi.useFakeTimers();
		const shell = installFakeShell(networkReplies());
		const network = new NetworkPageStore();
		const started = network.start();
		network.stop();
		await started;
		await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS * 2);
		expect(shell.count('get_network_stats')).toBe(1);
	});

	it('generates the profile once at a time and keeps the last one', async () => {
		const shell = installFakeShell(networkReplies());
		const network = new NetworkPageStore();
		const first = network.generateProfile();
		expect(network.generating).toBe(true);
		const second = network.generateProfile();
		await Promise.all([first, second]);
		expect(shell.count('export_little_snitch_profile')).toBe(1);
		expect(network.generating).toBe(false);
		expect(network.profile).toEqual(PROFILE);

		removeFakeShell();
		installFakeShell(networkReplies({ export_little_snitch_profile: 'Failed to serialize profile: x' }));
		await network.generateProfile();
		expect(network.profile).toEqual(PROFILE);
		expect(error).toHaveBeenCalledWith('Export failed:', 'Failed to serialize profile: x');
	});

	it('copies the document and says so for two seconds', async () => {
		vi.useFakeTimers();
		const writeText = vi.fn(() => Promise.resolve());
		vi.stubGlobal('navigator', { clipboard: { writeText } });
		const network = new NetworkPageStore();
		network.profile = PROFILE;
		await network.copyProfile();
		expect(writeText).toHaveBeenCalledWith(PROFILE.rules_json);
		expect(network.copied).toBe(true);
		vi.advanceTimersByTime(COPIED_MS - 1);
		expect(network.copied).toBe(true);
		vi.advanceTimersByTime(1);
		expect(network.copied).toBe(false);
		vi.unstubAllGlobals();
	});

	it('downloads the document as Halvorix.lsrules', () => {
		const url = vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:x');
		vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
		const names: string[] = [];
		vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
			names.push(this.download);
		});
		const network = new NetworkPageStore();
		network.downloadProfile();
		expect(names).toEqual([]);
		network.profile = PROFILE;
		network.downloadProfile();
		expect(names).toEqual(['Halvorix.lsrules']);
		expect((url.mock.calls[0][0] as Blob).type).toBe('application/json');
	});
});
