import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import { rule, STATUS } from './fake-firewall';
import { emptyForm } from './form';
import { FirewallStore, IMPORT_QUESTION, type FirewallPageUi } from './store.svelte';

const RULES = [rule('a', 'Core Networking - DNS (UDP-Out)'), rule('b', 'Block Telnet', { enabled: false })];

/**
 * A stand-in for the page's dialogs and the shell's, with the answers a test chose; `alerts` holds
 * the message of each dialog that only tells, `tones` their tones.
 */
function fakeUi(answers: { save?: string | null; open?: string | string[] | null; confirm?: boolean } = {}) {
	const seen = { alerts: [] as string[], tones: [] as string[], confirms: [] as unknown[], dialogs: [] as unknown[] };
	const ui: FirewallPageUi = {
		dialogs: {
			tell: async (told) => {
				seen.alerts.push(told.message ?? '');
				seen.tones.push(told.tone ?? 'info');
			},
			confirm: async (question) => {
				seen.confirms.push(question);
				return answers.confirm ?? true;
			}
		},
		saveDialog: async (options) => {
			seen.dialogs.push({ save: options });
			return answers.save ?? null;
		},
		openDialog: async (options) => {
			seen.dialogs.push({ open: options });
			return answers.open ?? null;
		}
	};
	return { ui, seen };
}

type Answers = Record<string, Reply | ((message: ChannelMessage) => Reply)>;

/** Answers each command from `answers`; a command listed without an answer is never answered. */
function backEnd(answers: Answers) {
	return installFakeShell((message) => {
		if (!(message.cmd in answers)) return { err: `command ${message.cmd} not found` };
		const answer = answers[message.cmd];
		return typeof answer === 'function' ? answer(message) : answer;
	});
}

/** Answers a message that the back end held back. */
function answerNow(message: ChannelMessage, reply: { ok: unknown } | { err: unknown }) {
	const id = 'ok' in reply ? message.callback : message.error;
	(window as unknown as Record<string, (value: unknown) => void>)[`_${id}`]('ok' in reply ? reply.ok : reply.err);
}

async function loaded(store: FirewallStore) {
	await store.open();
	await store.loadRules();
}

afterEach(() => {
	removeFakeShell();
	vi.restoreAllMocks();
});

describe('opening the page', () => {
	it('asks only for the status', async () => {
		const shell = backEnd({ get_firewall_status: { ok: STATUS } });
		const store = new FirewallStore(fakeUi().ui);
		expect(store.statusLoading).toBe(true);
		await store.open();
		expect(shell.commands()).toEqual(['get_firewall_status']);
		expect(store.status).toEqual(STATUS);
		expect([store.statusLoading, store.rulesLoaded, store.error]).toEqual([false, false, null]);
	});

	it('shows a status that cannot be read in the error card', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({ get_firewall_status: { err: 'Failed to query firewall status: gone' } });
		const store = new FirewallStore(fakeUi().ui);
		await store.open();
		expect(store.error).toBe('Failed to load firewall status: Failed to query firewall status: gone');
		expect(store.statusLoading).toBe(false);
		expect(error).toHaveBeenCalledWith('Failed to load firewall status:', 'Failed to query firewall status: gone');
	});
});

describe('the firewall switch', () => {
	it('sends the opposite of what it shows, then shows the status anew', async () => {
		let enabled = true;
		const shell = backEnd({
			get_firewall_status: () => ({ ok: { ...STATUS, enabled } }),
			toggle_firewall: (m) => ((enabled = m.enabled as boolean), { ok: enabled })
		});
		const store = new FirewallStore(fakeUi().ui);
		await store.open();
		await store.switchFirewall();
		expect(shell.messages.filter((m) => m.cmd === 'toggle_firewall').map(payload)).toEqual([{ cmd: 'toggle_firewall', enabled: false }]);
		expect(store.status?.enabled).toBe(false);
		expect(store.switching).toBe(false);
	});

	it('adds the administrator note to a refusal and shows the real state again', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const refusal = 'Failed to toggle firewall: . Note: This operation requires administrator privileges.';
		const shell = backEnd({ get_firewall_status: { ok: STATUS }, toggle_firewall: { err: refusal } });
		const store = new FirewallStore(fakeUi().ui);
		await store.open();
		await store.switchFirewall();
		expect(store.error).toBe(
			`Failed to toggle firewall: ${refusal}. This operation requires administrator privileges. Try running the app as Administrator.`
		);
		expect(shell.count('get_firewall_status')).toBe(2);
		expect(store.status?.enabled).toBe(true);
	});

	it('does nothing without a status or while a switch is under way', async () => {
		const shell = backEnd({ get_firewall_status: { ok: STATUS }, toggle_firewall: undefined });
		const store = new FirewallStore(fakeUi().ui);
		await store.switchFirewall();
		expect(shell.commands()).toEqual([]);
		await store.open();
		void store.switchFirewall(); // its toggle never answers
		await store.switchFirewall();
		expect(shell.count('toggle_firewall')).toBe(1);
	});
});

describe('the rule list', () => {
	it('loads once, on request', async () => {
		const shell = backEnd({ get_firewall_status: { ok: STATUS }, get_firewall_rules: { ok: RULES } });
		const store = new FirewallStore(fakeUi().ui);
		await loaded(store);
		await store.loadRules();
		expect(shell.count('get_firewall_rules')).toBe(1);
		expect(store.rules).toEqual(RULES);
	});

	it('offers the load again after a failure', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({ get_firewall_status: { ok: STATUS }, get_firewall_rules: { err: 'Failed to get firewall rules: gone' } });
		const store = new FirewallStore(fakeUi().ui);
		await loaded(store);
		expect(store.error).toBe('Failed to load firewall rules: Failed to get firewall rules: gone');
		expect([store.rulesLoaded, store.rulesLoading]).toEqual([false, false]);
	});

	it('switches a row at once and back when the firewall refuses', async () => {
		const shell = backEnd({ get_firewall_status: { ok: STATUS }, get_firewall_rules: { ok: RULES }, toggle_firewall_rule: undefined });
		const store = new FirewallStore(fakeUi().ui);
		await loaded(store);
		store.error = 'an earlier error';
		const switching = store.switchRule('b');
		expect(store.rules[1].enabled).toBe(true);
		const sent = shell.messages.at(-1)!;
		expect(payload(sent)).toEqual({ cmd: 'toggle_firewall_rule', ruleName: 'Block Telnet', enabled: true });
		expect(store.error).toBe('an earlier error');
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		answerNow(sent, { err: 'Failed to toggle firewall rule: . Note: This operation requires administrator privileges.' });
		await switching;
		expect(store.rules[1].enabled).toBe(false);
		expect(store.error).toBe(
			'Failed to toggle rule: Failed to toggle firewall rule: . Note: This operation requires administrator privileges.. Requires administrator privileges.'
		);
	});

	it('removes only a rule added on this page, by the id its addition answered, not the id of the listing', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const added = rule('added-id', 'Block Telnet');
		const listed = [RULES[0], rule('listed-id', 'Block Telnet')];
		const shell = backEnd({
			get_firewall_status: { ok: STATUS },
			get_firewall_rules: { ok: listed },
			add_firewall_rule: { ok: added },
			remove_firewall_rule: (m) => (m.ruleId === 'added-id' ? { ok: true } : { err: 'Rule not found in cache. Please provide the rule name.' })
		});
		const store = new FirewallStore(fakeUi().ui);
		await loaded(store);
		expect(listed.map((r) => store.canDelete(r))).toEqual([false, false]);
		store.form.name = 'Block Telnet';
		await store.createRule();
		expect(store.rules.map((r) => store.canDelete(r))).toEqual([false, true]);
		await store.deleteRule(store.rules[0]);
		expect(shell.count('remove_firewall_rule')).toBe(0);
		await store.deleteRule(store.rules[1]);
		expect(payload(shell.messages.find((m) => m.cmd === 'remove_firewall_rule')!)).toEqual({ cmd: 'remove_firewall_rule', ruleId: 'added-id' });
		expect(store.rules.map((r) => r.id)).toEqual(['a']);
		expect([store.canDelete(listed[1]), store.error, error.mock.calls.length]).toEqual([false, null, 0]);
	});

	it('keeps the row and says why when the firewall refuses the removal', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({
			get_firewall_status: { ok: STATUS },
			get_firewall_rules: { ok: RULES },
			add_firewall_rule: { ok: rule('added-id', RULES[1].name) },
			remove_firewall_rule: { err: 'Failed to remove firewall rule: . Note: This operation requires administrator privileges.' }
		});
		const store = new FirewallStore(fakeUi().ui);
		await loaded(store);
		store.form.name = RULES[1].name;
		await store.createRule();
		await store.deleteRule(RULES[1]);
		expect(store.rules).toEqual(RULES);
		expect(store.canDelete(RULES[1])).toBe(true);
		expect(store.error).toBe('Failed to delete rule: Failed to remove firewall rule: . Note: This operation requires administrator privileges.');
		expect(error).toHaveBeenCalledWith('Failed to delete rule:', 'Failed to remove firewall rule: . Note: This operation requires administrator privileges.');
	});
});

describe('the new-rule form', () => {
	it.each([
		['no name', {}, { name: 'Rule name: required' }],
		['the name netsh takes for every rule', { name: 'all' }, { name: 'Rule name: "all" would name every rule of the firewall' }],
		['a line break in the address', { name: 'x', remoteAddress: '1.2.3.4\r\nRule Name: y' }, { remoteAddress: 'Remote address: no double quote or line break' }],
		['a name past the bound', { name: 'n'.repeat(4097) }, { name: 'Rule name: at most 4,096 characters' }]
	])('sends nothing with %s and says why under the field', async (_case, fields, problems) => {
		const shell = backEnd({});
		const { ui, seen } = fakeUi();
		const store = new FirewallStore(ui);
		store.toggleForm();
		Object.assign(store.form, fields);
		await store.createRule();
		expect([store.formErrors, store.formShown, seen.alerts, shell.commands()]).toEqual([problems, true, [], []]);
	});

	it('adds the rule, closes and empties the form and lists the rules again', async () => {
		const shell = backEnd({ get_firewall_status: { ok: STATUS }, get_firewall_rules: { ok: RULES }, add_firewall_rule: { ok: RULES[0] } });
		const store = new FirewallStore(fakeUi().ui);
		await loaded(store);
		store.toggleForm();
		store.form.name = 'Block Telnet';
		store.form.port = '23';
		await store.createRule();
		const added = shell.messages.find((m) => m.cmd === 'add_firewall_rule')!;
		expect(Object.keys(added.rule as object)).not.toContain('id');
		expect(added.rule).toMatchObject({ name: 'Block Telnet', local_port: '23', remote_address: null, direction: 'Inbound' });
		expect([store.formShown, store.form]).toEqual([false, emptyForm()]);
		expect(shell.count('get_firewall_rules')).toBe(2);
	});

	it('keeps the form and its values when the add fails, and Cancel keeps them too', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({ add_firewall_rule: { err: 'Failed to add firewall rule:  The requested operation requires elevation (Run as administrator).' } });
		const { ui, seen } = fakeUi();
		const store = new FirewallStore(ui);
		store.toggleForm();
		store.form.name = 'Blocked Add';
		await store.createRule();
		expect(seen.alerts).toEqual(['Failed to add rule: Failed to add firewall rule:  The requested operation requires elevation (Run as administrator).']);
		expect(seen.tones).toEqual(['error']);
		expect([store.formShown, store.form.name, store.formErrors]).toEqual([true, 'Blocked Add', {}]);
		store.cancelForm();
		store.toggleForm();
		expect(store.form.name).toBe('Blocked Add');
	});
});

describe('export and import', () => {
	const filters = [{ name: 'JSON', extensions: ['json'] }];

	it('exports to the chosen path and says how many rules it wrote', async () => {
		const shell = backEnd({ export_firewall_rules: { ok: { version: '1.0', exported_at: 'x', rules: RULES, checksum: 'c' } } });
		const { ui, seen } = fakeUi({ save: '/srv/rules.json' });
		await new FirewallStore(ui).exportRules();
		expect(seen.dialogs).toEqual([{ save: { defaultPath: 'firewall-rules.json', filters } }]);
		expect(payload(shell.messages[0])).toEqual({ cmd: 'export_firewall_rules', filePath: '/srv/rules.json' });
		expect(seen.alerts).toEqual(['2 rules exported to /srv/rules.json']);
	});

	it('does nothing when the save dialog is cancelled and names no cause when the export fails', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const shell = backEnd({ export_firewall_rules: { err: 'Failed to write file: No such file or directory' } });
		const cancelled = fakeUi();
		await new FirewallStore(cancelled.ui).exportRules();
		expect([shell.commands(), cancelled.seen.alerts]).toEqual([[], []]);
		const failed = fakeUi({ save: '/missing/rules.json' });
		await new FirewallStore(failed.ui).exportRules();
		expect(failed.seen.alerts).toEqual(['Failed to export rules']);
		expect(error).toHaveBeenCalledWith('Failed to export rules:', 'Failed to write file: No such file or directory');
	});

	it('imports after the user agrees to add the rules, then lists the rules again', async () => {
		const shell = backEnd({
			import_firewall_rules: { ok: { success: true, imported: 2, skipped: 0, total: 2, message: 'Successfully imported 2 rules' } },
			get_firewall_rules: { ok: RULES }
		});
		const { ui, seen } = fakeUi({ open: '/srv/rules.json', confirm: true });
		const store = new FirewallStore(ui);
		await store.importRules();
		expect(seen.dialogs).toEqual([{ open: { filters, multiple: false } }]);
		expect(seen.confirms).toEqual([IMPORT_QUESTION]);
		expect(payload(shell.messages[0])).toEqual({ cmd: 'import_firewall_rules', filePath: '/srv/rules.json', merge: true });
		expect(seen.alerts).toEqual(['Successfully imported 2 rules']);
		expect(store.rules).toEqual(RULES);
	});

	it.each([
		[
			'none, as without administrator rights',
			{ imported: 0, skipped: 50, total: 50 },
			'Successfully imported 0 rules. 50 of 50 rules were refused. Adding firewall rules requires administrator privileges: try running the app as Administrator. (A rule whose values the firewall does not accept is refused too.)'
		],
		[
			'some',
			{ imported: 48, skipped: 2, total: 50 },
			'Successfully imported 48 rules. 2 of 50 rules were refused: the firewall did not accept their values.'
		]
	])('says how many rules were refused and why when it imports %s', async (_case, counts, alert) => {
		backEnd({
			import_firewall_rules: { ok: { success: true, ...counts, message: `Successfully imported ${counts.imported} rules` } },
			get_firewall_rules: { ok: RULES }
		});
		const { ui, seen } = fakeUi({ open: '/srv/rules.json' });
		await new FirewallStore(ui).importRules();
		expect(seen.alerts).toEqual([alert]);
	});

	it.each([
		['the dialog is cancelled', { open: null }],
		['the question is declined', { open: '/srv/rules.json', confirm: false }]
	])('does nothing when %s', async (_case, answers) => {
		const shell = backEnd({});
		const { ui, seen } = fakeUi(answers);
		await new FirewallStore(ui).importRules();
		expect([shell.commands(), seen.alerts]).toEqual([[], []]);
	});

	it('names the cause when the import fails', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		backEnd({ import_firewall_rules: { err: 'Checksum verification failed. File may be corrupted.' } });
		const { ui, seen } = fakeUi({ open: '/srv/rules.json' });
		await new FirewallStore(ui).importRules();
		expect(seen.alerts).toEqual(['Failed to import rules: Checksum verification failed. File may be corrupted.']);
	});
});
