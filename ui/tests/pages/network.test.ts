import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { installFakeShell, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { ChannelMessage } from '$lib/api/channel';
import { networkReplies } from '$lib/modules/network/fake-network';
import Network from '../../src/routes/network/+page.svelte';

let component: ReturnType<typeof mount> | null = null;
let root: HTMLElement;

async function render(reply: (message: ChannelMessage) => Reply) {
	installFakeShell(reply);
	root = document.createElement('div');
	document.body.appendChild(root);
	component = mount(Network, { target: root });
	flushSync();
	expect(byTestId('network-loading')).not.toBeNull();
	await vi.waitFor(() => expect(byTestId('network-loading')).toBeNull());
}

const byTestId = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const allByTestId = (id: string) => [...root.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
const text = (id: string) => byTestId(id)?.textContent?.replace(/\s+/g, ' ').trim();
const click = (id: string) => {
	byTestId(id)!.click();
	flushSync();
};

beforeEach(() => {
	document.body.innerHTML = '';
	vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
	if (component) unmount(component);
	component = null;
	removeFakeShell();
});

describe('network page', () => {
	it('shows the six figures through the byte formatter', async () => {
		await render(networkReplies());
		expect(text('stat-active-value')).toBe('7');
		expect(text('stat-total-value')).toBe('11');
		expect(text('stat-upload-value')).toBe('1 MB/s');
		expect(text('stat-download-value')).toBe('1.5 KB/s');
		expect(text('stat-blocked-value')).toBe('3');
		expect(text('stat-suspicious-value')).toBe('2');
		expect(byTestId('stat-blocked-value')!.className).toContain('text-red-700');
	});

	it('lists the connections as text, with host names and the Suspicious rule', async () => {
		await render(networkReplies());
		const rows = allByTestId('connection-row');
		expect(rows.map((row) => row.dataset.suspicious)).toEqual(['false', 'true', 'false']);
		expect(rows[0].querySelector('[data-testid="connection-remote"]')!.textContent).toContain(':443(edge.example.net)');
		expect(rows[1].querySelector('[data-testid="connection-status"]')!.textContent?.trim()).toBe('Suspicious');
		expect(rows[0].querySelector('[data-testid="connection-status"]')!.textContent?.trim()).toBe('Safe');
		expect(rows[2].textContent).toContain('<b>svchost.exe</b>');
		expect(rows[2].querySelector('b')).toBeNull();
		expect(rows[0].textContent).toContain('0 Bytes');
		expect(text('connections-count')).toBe('3 connections');
	});

	it('has the Little Snitch panel with its tabs, filters and counts', async () => {
		await render(networkReplies());
		expect(text('snitch-tab-rules')).toBe('Rules (3)');
		expect(text('snitch-tab-domains')).toBe('Domain Trust (2)');
		expect(text('snitch-status')).toBe('Little Snitch integration is macOS-only.');
		expect(byTestId('snitch-installed')).toBeNull();
		expect(allByTestId('rule-row')).toHaveLength(3);
		click('rule-filter-deny');
		expect(allByTestId('rule-row').map((row) => row.dataset.action)).toEqual(['deny', 'deny']);
		expect(text('rule-count')).toBe('2 rules');
		expect(allByTestId('rule-row')[0].textContent).toContain('RECOMMENDED');
		expect(allByTestId('rule-row')[0].textContent).toContain('Telemetry');

		click('snitch-tab-domains');
		expect(text('trust-filter-unknown')).toBe('Unknown (1)');
		expect(allByTestId('domain-row')).toHaveLength(2);
		click('trust-filter-suspicious');
		expect(text('domains-empty')).toBe('No domains match this filter.');
	});

	it('generates the profile and offers it for copying and download', async () => {
		await render(networkReplies());
		click('snitch-tab-export');
		expect(byTestId('profile-box')).toBeNull();
		click('generate-profile');
		await vi.waitFor(() => expect(byTestId('profile-box')).not.toBeNull());
		expect(text('profile-name')).toBe('Halvorix Recommended Rules');
		expect(text('profile-summary')).toMatch(/^21 rules · Generated /);
		expect(byTestId('profile-json')!.textContent).toContain('"rules": []');
		expect(text('copy-profile')).toBe('Copy JSON');
		expect(text('download-profile')).toBe('Download .lsrules');
	});

	it('shows zeros, no panel and no connections when the first load fails', async () => {
		await render(networkReplies({ get_network_connections: 'Failed to run netstat: gone' }));
		expect(text('stat-active-value')).toBe('0');
		expect(text('stat-upload-value')).toBe('0 Bytes/s');
		expect(byTestId('snitch-panel')).toBeNull();
		expect(allByTestId('connection-row')).toHaveLength(0);
		expect(console.error).toHaveBeenCalledWith('Failed to load network data:', 'Failed to run netstat: gone');
	});
});
