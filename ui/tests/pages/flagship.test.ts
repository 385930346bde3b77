import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { installFakeShell, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { ChannelMessage } from '$lib/api/channel';
import { findItem } from '$lib/modules/flagship/catalogue';
import FlagshipOverview from '$lib/modules/flagship/components/FlagshipOverview.svelte';
import ItemDetails from '$lib/modules/flagship/components/ItemDetails.svelte';
import { FlagshipItemStore } from '$lib/modules/flagship/store.svelte';

let component: ReturnType<typeof mount> | null = null;
let root: HTMLElement;

const byTestId = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const text = (id: string) => byTestId(id)?.textContent?.replace(/\s+/g, ' ').trim();
const button = (label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!;

const SNAPSHOT = {
	overall_exposure_score: 60,
	open_exposures: 2,
	critical_exposures: 2,
	last_updated: '2026-12-17T08:00:00+00:00',
	items: [
		{ id: 'exp-port-3389', category: 'open_port', asset: '0.0.0.0:3389 (RDP)', severity: 'critical', status: 'open', recommended_action: 'Restrict RDP access to trusted networks or use a VPN.' },
		{ id: 'exp-port-3389', category: 'open_port', asset: '0.0.0.0:3389 (RDP)', severity: 'critical', status: 'open', recommended_action: 'Restrict RDP access to trusted networks or use a VPN.' }
	]
};

async function showItem(id: string, reply: (message: ChannelMessage) => Reply) {
	installFakeShell(reply);
	root = document.createElement('div');
	document.body.appendChild(root);
	const store = new FlagshipItemStore();
	component = mount(ItemDetails, { target: root, props: { item: findItem(id)!, store } });
	await store.show(id);
	flushSync();
	return store;
}

beforeEach(() => {
	document.body.innerHTML = '';
	vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
	if (component) unmount(component);
	component = null;
	removeFakeShell();
});

describe('/flagship', () => {
	it('shows the count and one card per pillar with its items', () => {
		root = document.createElement('div');
		document.body.appendChild(root);
		component = mount(FlagshipOverview, { target: root });
		expect(text('flagship-count')).toBe('16 enhancements mapped');
		expect([...root.querySelectorAll('[data-testid="flagship-pillar-count"]')].map((e) => e.textContent)).toEqual(['6 items', '6 items', '4 items']);
		expect(byTestId('flagship-item-threat-timeline')!.querySelector('a')!.getAttribute('href')).toBe('/analytics');
		expect(byTestId('flagship-item-signed-rule-packs')!.querySelector('a')!.getAttribute('href')).toBe('/flagship/signed-rule-packs');
	});
});

describe('/flagship/[id]', () => {
	it('shows the snapshot with its figures and one block per item', async () => {
		await showItem('attack-surface-dashboard', () => ({ ok: SNAPSHOT }));
		expect(text('flagship-exposure-score')).toBe('60');
		expect(text('flagship-open-exposures')).toBe('2');
		expect(text('flagship-critical-exposures')).toBe('2');
		expect(root.querySelectorAll('[data-testid="flagship-exposure"]')).toHaveLength(2);
	});

	it('shows a failed load in red at the top of the live card and keeps the item', async () => {
		await showItem('autonomous-response-playbooks', () => ({ err: 'boom' }));
		expect(text('flagship-error')).toBe('Failed to load enhancement data');
		expect(byTestId('flagship-error')!.dataset.tone).toBe('error');
		expect(root.textContent).toContain('Execution Checklist');
	});

	it('shows only the recommendation of a dry run', async () => {
		const preview = { action: 'kill-process', feasible: false, detail: 'PID local-workstation not found' };
		await showItem('autonomous-response-playbooks', (message) =>
			message.cmd === 'get_autonomous_response_playbooks'
				? { ok: [{ id: 'pb-process-isolation', name: 'Process Isolation', description: 'd', enabled: true, trigger_score: 78, severity_threshold: 'high', actions: ['kill-process'], last_executed: null, emulated: false }] }
				: { ok: { playbook_id: 'pb-process-isolation', target: 'local-workstation', actions_preview: [preview], estimated_impact: 'i', recommendation: 'Some actions cannot be completed — review details before executing.' } }
		);
		button('Dry Run').click();
		await vi.waitFor(() => expect(byTestId('flagship-dry-run')).not.toBeNull());
		expect(text('flagship-dry-run-recommendation')).toBe('Some actions cannot be completed — review details before executing.');
		expect(root.textContent).not.toContain(preview.detail);
		expect(byTestId('flagship-emulated-note')).toBeNull();
	});

	it('says which changes of the playbooks land on the emulated host', async () => {
		const playbook = { id: 'pb-ip-block-quarantine', name: 'IP Block', description: 'd', enabled: true, trigger_score: 82, severity_threshold: 'critical', actions: ['block-ip'], last_executed: null, emulated: true };
		await showItem('autonomous-response-playbooks', () => ({ ok: [playbook] }));
		expect(text('flagship-emulated-note')).toBe(
			"Emulated Windows host: a blocked address becomes a rule of the emulated firewall and a disabled startup item is removed from the emulated registry, so neither changes this computer; ended processes and quarantined files are this computer's"
		);
	});

	it('has no live card for an item without live data', async () => {
		const store = await showItem('hardening-wizard', () => ({ err: 'never asked' }));
		expect(byTestId('flagship-live')).toBeNull();
		expect(store.loading).toBe(false);
	});
});
