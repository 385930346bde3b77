/** The new-rule form: its choices, its first values, and the rule it sends. */
import { fieldError } from '$lib/components/fieldChecks';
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

export type FormProblems = Partial<Record<'name' | 'port' | 'remoteAddress', string>>;

// netsh reads its words between double quotes and a line break would start another rule's text, so
// the back end refuses both; "all" is how netsh names every rule at once.
const UNSAFE = /["\u0000-\u001f\u007f-\u009f]/;

function fieldProblem(label: string, value: string, required: boolean): string | undefined {
	const bounded = fieldError(label, value, { required });
	if (bounded) return bounded;
	if (UNSAFE.test(value)) return `${label}: no double quote or line break`;
	return undefined;
}

/** What each field says under it before the rule is sent; an empty record when the rule can go. */
export function formProblems(form: RuleForm): FormProblems {
	const problems: FormProblems = {
		name: fieldProblem('Rule name', form.name, true),
		port: fieldProblem('Port', form.port, false),
		remoteAddress: fieldProblem('Remote address', form.remoteAddress, false)
	};
	if (!problems.name && form.name.trim().toLowerCase() === 'all') problems.name = 'Rule name: "all" would name every rule of the firewall';
	return Object.fromEntries(Object.entries(problems).filter(([, text]) => text)) as FormProblems;
}
