/** The new-rule form: its choices, its first values, and the rule it sends. */
import type { NewFirewallRule } from './api';

export const DIRECTIONS = ['Inbound', 'Outbound'] as const;
export const ACTIONS = ['Block', 'Allow'] as const;
export const PROTOCOLS = ['TCP', 'UDP', 'Any'] as const;

export interface RuleForm {
	name: string;
	direction: (typeof DIRECTIONS)[number];
	action: (typeof ACTIONS)[number];
	protocol: (typeof PROTOCOLS)[number];
	port: string;
	remoteAddress: string;
}

export const RULE_DESCRIPTION = 'Custom rule created via Halvorix';

export function emptyForm(): RuleForm {
	return { name: '', direction: 'Inbound', action: 'Block', protocol: 'TCP', port: '', remoteAddress: '' };
}

/** Each choice goes as the text it shows; an empty port or address means none. */
export function ruleFromForm(form: RuleForm): NewFirewallRule {
	return {
		name: form.name,
		enabled: true,
		direction: form.direction,
		action: form.action,
		protocol: form.protocol,
		local_port: form.port || null,
		remote_port: null,
		remote_address: form.remoteAddress || null,
		application: null,
		description: RULE_DESCRIPTION
	};
}
