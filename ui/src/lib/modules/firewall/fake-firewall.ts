/** Records of the firewall commands for the unit and page tests. */
import type { FirewallRule, FirewallStatus } from './api';

export const STATUS: FirewallStatus = {
	enabled: true,
	profile: 'Public',
	inbound_blocked: 0,
	outbound_blocked: 0,
	active_rules: 80,
	last_blocked: null,
	domain_enabled: true,
	private_enabled: true,
	public_enabled: true,
	emulated: false
};

/** An enabled inbound rule that allows any protocol, with `extra` in place of those. */
export const rule = (id: string, name: string, extra: Partial<FirewallRule> = {}): FirewallRule => ({
	id,
	name,
	enabled: true,
	direction: 'inbound',
	action: 'allow',
	protocol: 'any',
	local_port: null,
	remote_port: null,
	remote_address: null,
	application: null,
	description: '',
	created_at: '2026-01-02T03:04:05+00:00',
	...extra
});
