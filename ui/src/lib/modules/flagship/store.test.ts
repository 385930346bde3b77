import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { ChannelMessage } from '$lib/api/channel';
import { FlagshipItemStore, LOAD_FAILED } from './store.svelte';

type Answers = Record<string, Reply | ((message: ChannelMessage) => Reply)>;

function backEnd(answers: Answers) {
	return installFakeShell((message) => {
		if (!(message.cmd in answers)) return { err: `command ${message.cmd} not found` };
		const answer = answers[message.cmd];
		return typeof answer === 'function' ? answer(message) : answer;
	});
}

const PLAYBOOK = {
	id: 'pb-process-isolation',
	name: 'Process Isolation',
	description: 'Isolate suspicious process tree when confidence is high.',
	enabled: true,
	trigger_score: 78,
	severity_threshold: 'high',
	actions: ['kill-process', 'quarantine-file', 'notify-operator'],
	last_executed: null,
	emulated: false
};

const STATUS = { enforcement_enabled: true, last_sync: null, packs: [] };

afterEach(() => {
	removeFakeShell();
	vi.restoreAllMocks();
});

describe('showing an item', () => {
	it('loads only the live items, each with its own command', async () => {
		const shell = backEnd({
			get_autonomous_response_playbooks: { ok: [PLAYBOOK] },
			get_attack_surface_snapshot: { ok: { overall_exposure_score: 10, open_exposures: 0, critical_exposures: 0, last_updated: '', items: [] } },
			get_signed_rule_pack_status: { ok: STATUS }
		});
		const store = new FlagshipItemStore();
		for (const id of ['autonomous-response-playbooks', 'threat-timeline', 'attack-surface-dashboard', 'hardening-wizard', 'signed-rule-packs'])
			await store.show(id);
		expect(shell.commands()).toEqual(['get_autonomous_response_playbooks', 'get_attack_surface_snapshot', 'get_signed_rule_pack_status']);
		expect(store.playbooks).toEqual([PLAYBOOK]);
		expect(store.rulePacks).toEqual(STATUS);
		expect(store.loading).toBe(false);
	});

	it.each([
		['none of them acts there', [PLAYBOOK], false],
		['one of them does', [PLAYBOOK, { ...PLAYBOOK, id: 'pb-ip-block-quarantine', emulated: true }], true]
	])('says the playbooks act on the emulated host when %s', async (_, playbooks, emulated) => {
		backEnd({ get_autonomous_response_playbooks: { ok: playbooks } });
		const store = new FlagshipItemStore();
		expect(store.playbooksActOnEmulatedHost).toBe(false);
		await store.show('autonomous-response-playbooks');
		expect(store.playbooksActOnEmulatedHost).toBe(emulated);
	});

	it('shows a back-end failure text as the general message', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({ get_signed_rule_pack_status: { err: 'database locked' } });
		const store = new FlagshipItemStore();
		await store.show('signed-rule-packs');
		expect(store.error).toBe(LOAD_FAILED);
		expect(store.loading).toBe(false);
	});

	it('clears the dry run, the verification and the error when the item changes', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({
			get_autonomous_response_playbooks: { ok: [PLAYBOOK] },
			run_autonomous_response_dry_run: { ok: { recommendation: 'x' } },
			get_signed_rule_pack_status: { err: 'no' }
		});
		const store = new FlagshipItemStore();
		await store.show('signed-rule-packs');
		expect(store.error).toBe(LOAD_FAILED);
		await store.show('autonomous-response-playbooks');
		await store.dryRunOf('pb-process-isolation');
		expect(store.dryRun).toEqual({ recommendation: 'x' });
		await store.show('threat-timeline');
		expect([store.error, store.dryRun, store.verification]).toEqual([null, null, null]);
	});
});

describe('the buttons', () => {
	it('dry-runs with the local workstation as the target', async () => {
		const shell = backEnd({ run_autonomous_response_dry_run: { ok: { recommendation: 'r' } } });
		const store = new FlagshipItemStore();
		await store.dryRunOf('pb-ip-block-quarantine');
		expect(payload(shell.messages[0])).toEqual({ cmd: 'run_autonomous_response_dry_run', playbookId: 'pb-ip-block-quarantine', target: 'local-workstation' });
	});

	it('verifies a pack, then reads the status again', async () => {
		const verification = { pack_id: 'p', verified: false, signer: 'Halvorix Labs', details: 'd' };
		const shell = backEnd({ verify_rule_pack_signature: { ok: verification }, get_signed_rule_pack_status: { ok: STATUS } });
		const store = new FlagshipItemStore();
		await store.verify('p');
		expect(shell.commands()).toEqual(['verify_rule_pack_signature', 'get_signed_rule_pack_status']);
		expect(store.verification).toEqual(verification);
	});

	it('keeps what it showed when a button fails', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({ refresh_attack_surface_snapshot: { err: 'gone' }, run_autonomous_response_dry_run: { err: 'gone' } });
		const store = new FlagshipItemStore();
		const snapshot = { overall_exposure_score: 60, open_exposures: 2, critical_exposures: 2, last_updated: '', items: [] };
		store.snapshot = snapshot;
		await store.refreshSnapshot();
		await store.dryRunOf('x');
		expect(store.snapshot).toEqual(snapshot);
		expect(store.dryRun).toBeNull();
	});
});
