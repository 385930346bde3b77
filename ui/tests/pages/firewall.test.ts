import { describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { rule, STATUS } from '$lib/modules/firewall/fake-firewall';
import { payload } from '$lib/testing/fake-shell';
import Firewall from '../../src/routes/firewall/+page.svelte';
import { pageHarness } from '../page-harness';

const RULES = [
	rule('a', 'Core Networking - DNS (UDP-Out)', { direction: 'outbound', protocol: 'udp', description: 'DNS' }),
	rule('b', 'Block Telnet', { action: 'block', protocol: 'tcp' })
];

const { render, byTestId, allByTestId, text, until } = pageHarness(Firewall);

describe('firewall page', () => {
	it('shows a spinner, then the status cards, the switch and the rules card waiting for its button', async () => {
		let answerStatus: () => void = () => undefined;
		const shell = render((message) => {
			if (message.cmd !== 'get_firewall_status') return { err: 'unexpected' };
			answerStatus = () => (window as unknown as Record<string, (v: unknown) => void>)[`_${message.callback}`](STATUS);
			return undefined;
		});
		expect(document.title).toBe('Firewall - Halvorix Suite');
		expect(byTestId('firewall-status-loading')).not.toBeNull();
		expect(byTestId('firewall-rules-card')).toBeNull();
		answerStatus();
		await until(() => expect(byTestId('firewall-status-loading')).toBeNull());
		expect(shell.commands()).toEqual(['get_firewall_status']);
		expect(
			['inbound-blocked', 'outbound-blocked', 'active-rules', 'profile'].map((id) => text(byTestId(`firewall-${id}`)))
		).toEqual(['0', '0', '80', 'Public']);
		expect(byTestId('firewall-last-blocked')).toBeNull();
		expect(byTestId('firewall-switch')?.getAttribute('aria-checked')).toBe('true');
		expect(text(byTestId('firewall-state'))).toBe('Active');
		expect(text(byTestId('firewall-rules-line'))).toBe('Manage your network access rules');
		expect(text(byTestId('firewall-rules-idle'))).toContain('Loading firewall rules can take a few seconds on systems with many rules.');
		expect(byTestId('firewall-export')).toBeNull();
		expect(byTestId('firewall-error')).toBeNull();
	});

	it('lists the rules with their badges once loaded', async () => {
		render((message) => ({ ok: message.cmd === 'get_firewall_status' ? STATUS : RULES }));
		await until(() => expect(byTestId('firewall-load-rules')).not.toBeNull());
		byTestId('firewall-load-rules')!.click();
		await until(() => expect(allByTestId('firewall-rule')).toHaveLength(2));
		expect(text(byTestId('firewall-rules-line'))).toBe('Manage your network access rules (2 rules loaded)');
		const [dns, telnet] = allByTestId('firewall-rule');
		const badges = (row: HTMLElement) =>
			['direction', 'action', 'protocol'].map((b) => text(row.querySelector(`[data-testid="firewall-rule-${b}"]`)));
		expect(badges(dns)).toEqual(['Outbound', 'Allow', 'UDP']);
		expect(badges(telnet)).toEqual(['Inbound', 'Block', 'TCP']);
		expect(text(telnet.querySelector('[data-testid="firewall-rule-description"]'))).toBe('No description');
		expect(telnet.querySelector('[data-testid="firewall-rule-tile"]')?.getAttribute('data-blocking')).toBe('true');
		expect(['firewall-export', 'firewall-import', 'firewall-add-rule'].map((id) => text(byTestId(id)))).toEqual([
			'Export',
			'Import',
			'Add Rule'
		]);
	});

	it('shows a refused switch with the administrator note and the state the back end answers', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		const refusal = 'Failed to toggle firewall: . Note: This operation requires administrator privileges.';
		render((message) => (message.cmd === 'toggle_firewall' ? { err: refusal } : { ok: STATUS }));
		await until(() => expect(byTestId('firewall-switch')).not.toBeNull());
		byTestId('firewall-switch')!.click();
		await until(() => expect(byTestId('firewall-error')).not.toBeNull());
		expect(text(byTestId('firewall-error-text'))).toBe(
			`Failed to toggle firewall: ${refusal}. This operation requires administrator privileges. Try running the app as Administrator.`
		);
		expect(byTestId('firewall-switch')?.getAttribute('aria-checked')).toBe('true');
	});

	it('creates a rule from the form and sends no port when none is typed', async () => {
		const shell = render((message) => {
			if (message.cmd === 'get_firewall_status') return { ok: STATUS };
			if (message.cmd === 'add_firewall_rule') return { ok: RULES[1] };
			return { ok: RULES };
		});
		await until(() => expect(byTestId('firewall-load-rules')).not.toBeNull());
		byTestId('firewall-load-rules')!.click();
		await until(() => expect(byTestId('firewall-add-rule')).not.toBeNull());
		byTestId('firewall-add-rule')!.click();
		flushSync();
		const name = byTestId('firewall-form-name') as HTMLInputElement;
		name.value = 'Block Telnet';
		name.dispatchEvent(new Event('input'));
		const action = byTestId('firewall-form-action') as HTMLSelectElement;
		action.value = 'Allow';
		action.dispatchEvent(new Event('change'));
		flushSync();
		byTestId('firewall-form-create')!.click();
		await until(() => expect(byTestId('firewall-rule-form')).toBeNull());
		const added = shell.messages.find((m) => m.cmd === 'add_firewall_rule')!;
		expect(payload(added)).toEqual({
			cmd: 'add_firewall_rule',
			rule: {
				name: 'Block Telnet',
				enabled: true,
				direction: 'Inbound',
				action: 'Allow',
				protocol: 'TCP',
				local_port: null,
				remote_port: null,
				remote_address: null,
				application: null,
				description: 'Custom rule created via Halvorix'
			}
		});
		expect(shell.count('get_firewall_rules')).toBe(2);
	});
});
