import { afterEach, describe, expect, it } from 'vitest';
import { flushSync } from 'svelte';
import { mountForTest, unmountForTest } from '$lib/testing/mounted';
import type { IsolationProfile, Sandbox } from '../api';
import { IsolationStore } from '../store.svelte';
import { UNAVAILABLE } from '../view';
import ProfilesTab from './ProfilesTab.svelte';
import SandboxesTab from './SandboxesTab.svelte';

/** A right-to-left override, written by its number so that the source reads as it runs. */
const RLO = String.fromCodePoint(0x202e);
const limits = { cpu_cores: null, memory_mb: null, disk_mb: null, network_mbps: null };
const sandbox = (name: string): Sandbox => ({
	id: 's1',
	name,
	isolation_level: 'Strict',
	status: 'Created',
	created_at: '2026-05-04T10:00:00Z',
	last_used: '2026-05-04T10:00:00Z',
	allowed_paths: [],
	blocked_paths: [],
	network_access: 'None',
	resource_limits: limits,
	processes: []
});
const profile = (name: string): IsolationProfile =>
	({ id: 'p1', name, description: 'd', isolation_level: 'Basic', allowed_applications: [`${RLO}exe.evil`], security_policies: [] }) as unknown as IsolationProfile;

function storeWith(records: Partial<Pick<IsolationStore, 'sandboxes' | 'profiles'>>) {
	const store = new IsolationStore({ askText: async () => null, tell: async () => {} });
	Object.assign(store, records);
	return store;
}

const button = (root: HTMLElement, name: string) =>
	[...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === name) as HTMLButtonElement;

afterEach(unmountForTest);

describe('the isolation cards', () => {
	it('offer Delete and a configuration Save disabled, with the reason as the title', () => {
		const store = storeWith({ sandboxes: [sandbox('Lab')] });
		const { root, byTestId } = mountForTest(SandboxesTab, { store });
		const remove = button(root, 'Delete');
		expect([remove.disabled, remove.title]).toEqual([true, UNAVAILABLE.deleteSandbox]);
		button(root, 'Configure').click();
		flushSync();
		const save = button(byTestId('configure-panel')!, 'Save');
		expect([save.disabled, save.title]).toEqual([true, UNAVAILABLE.saveConfiguration]);
		expect(button(root, 'Start').disabled).toBe(false);
	});

	it('offer no profile to be made or changed, and say why', () => {
		const { root } = mountForTest(ProfilesTab, { store: storeWith({ profiles: [profile('Web')] }) });
		for (const [name, reason] of [
			['Create Profile', UNAVAILABLE.createProfile],
			['Edit Profile', UNAVAILABLE.editProfile]
		])
			expect([button(root, name).disabled, button(root, name).title]).toEqual([true, reason]);
		expect(button(root, 'Create Sandbox').disabled).toBe(false);
	});

	it.each([
		['a sandbox name', SandboxesTab, { sandboxes: [sandbox(`${RLO}evil`)] }, 'record-name'],
		['a profile name', ProfilesTab, { profiles: [profile(`${RLO}evil`)] }, 'profile-name']
	] satisfies [string, typeof SandboxesTab, Partial<Pick<IsolationStore, 'sandboxes' | 'profiles'>>, string][])('keep a right-to-left override in %s inside its own isolate', (_what, tab, records, testid) => {
		const { byTestId } = mountForTest(tab, { store: storeWith(records) });
		const name = byTestId(testid)!;
		expect(name.tagName).toBe('BDI');
		expect(name.textContent).toBe(`${RLO}evil`);
		// The rest of the card's heading row lies outside the isolate, so the override ends with the name.
		expect(name.closest('div')!.textContent).not.toBe(name.textContent);
	});
});
