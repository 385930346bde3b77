/** The firewall's commands and the records they answer. */
import { callCommand } from '$lib/api/channel';

export interface BlockedConnection {
	ip: string;
	port: number;
	protocol: string;
	direction: string;
	reason: string;
	timestamp: string;
}

export interface FirewallStatus {
	enabled: boolean;
	profile: string;
	inbound_blocked: number;
	outbound_blocked: number;
	active_rules: number;
	last_blocked: BlockedConnection | null;
	domain_enabled: boolean;
	private_enabled: boolean;
	public_enabled: boolean;
	/** netsh was answered by the emulated Windows host: its rules filter nothing on this computer. */
	emulated: boolean;
}

export interface FirewallRule {
	id: string;
	name: string;
	enabled: boolean;
	direction: string;
	action: string;
	protocol: string;
	local_port: string | null;
	remote_port: string | null;
	remote_address: string | null;
	application: string | null;
	description: string;
	created_at: string;
}

/** A rule to add: the back end gives it its id and creation time. */
export type NewFirewallRule = Omit<FirewallRule, 'id' | 'created_at'>;

export interface FirewallExport {
	version: string;
	exported_at: string;
	rules: FirewallRule[];
	checksum: string;
}

export interface ImportResult {
	success: boolean;
	imported: number;
	skipped: number;
	total: number;
	message: string;
}

export const getFirewallStatus = () => callCommand<FirewallStatus>('get_firewall_status');
export const toggleFirewall = (enabled: boolean) => callCommand<boolean>('toggle_firewall', { enabled });
export const getFirewallRules = () => callCommand<FirewallRule[]>('get_firewall_rules');
export const addFirewallRule = (rule: NewFirewallRule) => callCommand<FirewallRule>('add_firewall_rule', { rule });
export const removeFirewallRule = (ruleId: string) => callCommand<boolean>('remove_firewall_rule', { ruleId });
export const toggleFirewallRule = (ruleName: string, enabled: boolean) =>
	callCommand<boolean>('toggle_firewall_rule', { ruleName, enabled });
export const exportFirewallRules = (filePath: string) => callCommand<FirewallExport>('export_firewall_rules', { filePath });
export const importFirewallRules = (filePath: string, merge: boolean) =>
	callCommand<ImportResult>('import_firewall_rules', { filePath, merge });
