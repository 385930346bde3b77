/** The firewall's commands; answers stay untyped records until a page reads them. */
import { callCommand, type JsonRecord } from '$lib/api/channel';

export const getFirewallStatus = () => callCommand<JsonRecord>('get_firewall_status');
export const toggleFirewall = (enabled: boolean) => callCommand<unknown>('toggle_firewall', { enabled });
export const getFirewallRules = () => callCommand<JsonRecord[]>('get_firewall_rules');
export const addFirewallRule = (rule: JsonRecord) => callCommand<unknown>('add_firewall_rule', { rule });
export const removeFirewallRule = (ruleId: string) => callCommand<unknown>('remove_firewall_rule', { ruleId });
export const toggleFirewallRule = (ruleName: string, enabled: boolean) =>
	callCommand<unknown>('toggle_firewall_rule', { ruleName, enabled });
export const exportFirewallRules = (filePath: string) => callCommand<unknown>('export_firewall_rules', { filePath });
export const importFirewallRules = (filePath: string, merge: boolean) =>
	callCommand<unknown>('import_firewall_rules', { filePath, merge });
