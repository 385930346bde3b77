// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { emptyForm, ruleFromForm } from './form';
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
