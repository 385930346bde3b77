// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { emptyForm, formProblems, ruleFromForm } from './form';
import { actionTone, capitalized, countText, descriptionText } from './format';

describe('the new-rule form', () => {
	it('starts empty with Inbound, Block and TCP chosen', () => {
		expect(emptyForm()).toEqual({ name: '', direction: 'Inbound', action: 'Block', protocol: 'TCP', port: '', remoteAddress: '' });
	});

	it('sends its choices as shown, no id or time, and none for an empty port or address', () => {
		const rule = ruleFromForm({ ...emptyForm(), name: 'Block Telnet', protocol: 'Any' });
		expect(rule).toStrictEqual({
			name: 'Block Telnet',
			enabled: true,
			direction: 'Inbound',
			action: 'Block',
			protocol: 'Any',
			local_port: null,
			remote_port: null,
			remote_address: null,
			application: null,
			description: 'Custom rule created via Halvorix'
		});
		const limited = ruleFromForm({ ...emptyForm(), name: 'x', port: '23', remoteAddress: '10.0.0.1' });
		expect([limited.local_port, limited.remote_address]).toEqual(['23', '10.0.0.1']);
	});
});

describe('the new-rule form checks', () => {
	it.each([
		['a named rule', { name: 'Block Telnet', port: '23' }, {}],
		['no name', { name: '  ' }, { name: 'Rule name: required' }],
		['the name netsh takes for every rule', { name: ' ALL ' }, { name: 'Rule name: "all" would name every rule of the firewall' }],
		['a quote in the name', { name: 'a"b' }, { name: 'Rule name: no double quote or line break' }],
		['a line break in the address', { name: 'x', remoteAddress: '10.0.0.1\nRule Name: y' }, { remoteAddress: 'Remote address: no double quote or line break' }],
		['a C1 control in the port', { name: 'x', port: '23\u0085' }, { port: 'Port: no double quote or line break' }],
		['a name at the bound', { name: 'n'.repeat(4096) }, {}],
		['a name past the bound', { name: 'n'.repeat(4097) }, { name: 'Rule name: at most 4,096 characters' }],
		['a port past the bound', { name: 'x', port: '1'.repeat(4097) }, { port: 'Port: at most 4,096 characters' }]
	])('%s', (_, fields, problems) => {
		expect(formProblems({ ...emptyForm(), ...fields })).toEqual(problems);
	});
});

describe('the rule row words', () => {
	it.each([
		['inbound', 'Inbound'],
		['outbound', 'Outbound'],
		['', '']
	])('capitalises %j as %j', (word, shown) => expect(capitalized(word)).toBe(shown));

	it('colours block red and everything else green', () => {
		expect([actionTone('block'), actionTone('allow'), actionTone('bypass')]).toEqual(['danger', 'success', 'success']);
	});

	it('says when a rule has no description and groups digits', () => {
		expect(descriptionText('')).toBe('No description');
		expect(descriptionText('DNS')).toBe('DNS');
		expect(countText(1234567)).toBe((1234567).toLocaleString());
	});
});
