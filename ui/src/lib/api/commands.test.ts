import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, payload, removeFakeShell } from '$lib/testing/fake-shell';
import * as api from './commands';

afterEach(removeFakeShell);

const rule = { name: 'Block telnet', port: 23 };
const settings = {
	theme: 'dark',
	auto_start: false,
	real_time_protection: true,
	auto_update: true,
	notifications_enabled: true,
	scan_on_startup: false,
	modules_enabled: { firewall: true }
};

// [wrapper call, command name, arguments it must send]
const WRAPPERS: [() => Promise<unknown>, string, Record<string, unknown>][] = [
	[() => api.getSystemInfo(), 'get_system_info', {}],
	[() => api.getSecurityScore(), 'get_security_score', {}],
	[() => api.getModuleStatus(), 'get_module_status', {}],
	[() => api.toggleModule('firewall', true), 'toggle_module', { moduleName: 'firewall', enabled: true }],
	[() => api.getRecentActivity(10), 'get_recent_activity', { limit: 10 }],
	[() => api.getThreatAlerts(), 'get_threat_alerts', {}],
	[() => api.getBenchmarkComparison(), 'get_benchmark_comparison', {}],
	[() => api.getHardeningSteps(), 'get_hardening_steps', {}],
	[() => api.startScan('quick'), 'start_scan', { scanType: 'quick' }],
	[() => api.startCustomScan(['/tmp/a', '/tmp/b']), 'start_custom_scan', { targetPaths: ['/tmp/a', '/tmp/b'] }],
	[() => api.getScanStatus('s1'), 'get_scan_status', { scanId: 's1' }],
	[() => api.getScanResults('s1'), 'get_scan_results', { scanId: 's1' }],
	[() => api.stopScan('s1'), 'stop_scan', { scanId: 's1' }],
	[() => api.quarantineThreats(['t1']), 'quarantine_threats', { threatIds: ['t1'] }],
	[() => api.getFirewallStatus(), 'get_firewall_status', {}],
	[() => api.toggleFirewall(false), 'toggle_firewall', { enabled: false }],
	[() => api.getFirewallRules(), 'get_firewall_rules', {}],
	[() => api.addFirewallRule(rule), 'add_firewall_rule', { rule }],
	[() => api.removeFirewallRule('r1'), 'remove_firewall_rule', { ruleId: 'r1' }],
	[() => api.toggleFirewallRule('Block telnet', true), 'toggle_firewall_rule', { ruleName: 'Block telnet', enabled: true }],
	[() => api.encryptFile('/f', 'pw'), 'encrypt_file', { filePath: '/f', password: 'pw' }],
	[() => api.decryptFile('/f.enc', 'pw'), 'decrypt_file', { filePath: '/f.enc', password: 'pw' }],
	[() => api.getEncryptedFiles(), 'get_encrypted_files', {}],
	[() => api.removeEncryptedFile('e1', true), 'remove_encrypted_file', { fileId: 'e1', deleteFile: true }],
	[() => api.scanVulnerabilities(), 'scan_vulnerabilities', {}],
	[() => api.getVulnerabilities(), 'get_vulnerabilities', {}],
	[() => api.getNetworkConnections(), 'get_network_connections', {}],
	[() => api.getNetworkStats(), 'get_network_stats', {}],
	[() => api.getLittleSnitchStatus(), 'get_little_snitch_status', {}],
	[() => api.getLittleSnitchRules(), 'get_little_snitch_rules', {}],
	[() => api.getLittleSnitchDomainTrust(), 'get_little_snitch_domain_trust', {}],
	[() => api.exportLittleSnitchProfile(), 'export_little_snitch_profile', {}],
	[() => api.getSettings(), 'get_settings', {}],
	[() => api.updateSettings(settings), 'update_settings', { settings }],
	[() => api.exportFirewallRules('/r.json'), 'export_firewall_rules', { filePath: '/r.json' }],
	[() => api.importFirewallRules('/r.json', true), 'import_firewall_rules', { filePath: '/r.json', merge: true }],
	[() => api.exportEncryptionKeys('/k', 'x'), 'export_encryption_keys', { filePath: '/k', exportPassword: 'x' }],
	[() => api.importEncryptionKeys('/k', 'y'), 'import_encryption_keys', { filePath: '/k', importPassword: 'y' }],
	[() => api.getThreatHistory({ limit: 5 }), 'get_threat_history', { query: { limit: 5 } }],
	[() => api.getThreatStats(), 'get_threat_stats', {}],
	[() => api.getPlugins(), 'get_plugins', {}],
	[() => api.uninstallPlugin('p1'), 'uninstall_plugin', { pluginId: 'p1' }],
	[() => api.togglePlugin('p1', false), 'toggle_plugin', { pluginId: 'p1', enabled: false }],
	[() => api.getPluginInfo('p1'), 'get_plugin_info', { pluginId: 'p1' }],
	[() => api.performAdvancedScan('deep'), 'perform_advanced_scan', { scanType: 'deep', targetPaths: null }],
	[() => api.getAutonomousResponsePlaybooks(), 'get_autonomous_response_playbooks', {}],
	[() => api.runAutonomousResponseDryRun('pb1', 'host'), 'run_autonomous_response_dry_run', { playbookId: 'pb1', target: 'host' }],
	[() => api.getAttackSurfaceSnapshot(), 'get_attack_surface_snapshot', {}],
	[() => api.refreshAttackSurfaceSnapshot(), 'refresh_attack_surface_snapshot', {}],
	[() => api.getSignedRulePackStatus(), 'get_signed_rule_pack_status', {}],
	[() => api.verifyRulePackSignature('pk1'), 'verify_rule_pack_signature', { packId: 'pk1' }],
	[() => api.storeOllamaApiKey('k1'), 'store_ollama_api_key', { apiKey: 'k1' }],
	[() => api.hasOllamaApiKey(), 'has_ollama_api_key', {}],
	[() => api.deleteOllamaApiKey(), 'delete_ollama_api_key', {}],
	[() => api.storeMistralApiKey('k2'), 'store_mistral_api_key', { apiKey: 'k2' }],
	[() => api.hasMistralApiKey(), 'has_mistral_api_key', {}],
	[() => api.deleteMistralApiKey(), 'delete_mistral_api_key', {}],
	[() => api.getAiProvider(), 'get_ai_provider', {}],
	[() => api.storeElevenlabsApiKey('k3'), 'store_elevenlabs_api_key', { apiKey: 'k3' }],
	[() => api.hasElevenlabsApiKey(), 'has_elevenlabs_api_key', {}],
	[() => api.deleteElevenlabsApiKey(), 'delete_elevenlabs_api_key', {}],
	[() => api.generateHalvoBriefing(), 'generate_halvo_briefing', {}]
];

describe('typed command wrappers', () => {
	it('cover every exported wrapper once, each with its own command', () => {
		expect(WRAPPERS).toHaveLength(62);
		expect(Object.keys(api)).toHaveLength(62);
		expect(new Set(WRAPPERS.map(([, cmd]) => cmd)).size).toBe(62);
	});

	it.each(WRAPPERS.map(([call, cmd, args]) => [cmd, call, args] as const))('%s sends its argument keys', async (cmd, call, args) => {
		const shell = installFakeShell(() => ({ ok: 'answer' }));
		await expect(call()).resolves.toBe('answer');
		expect(shell.messages).toHaveLength(1);
		expect(payload(shell.messages[0])).toStrictEqual({ cmd, ...args });
		expect(Object.keys(payload(shell.messages[0]))).toEqual(['cmd', ...Object.keys(args)]);
	});

	it.each([
		[() => api.getRecentActivity(), 'get_recent_activity', { limit: null }],
		[() => api.getThreatHistory(), 'get_threat_history', { query: null }]
	] as const)('an omitted optional argument is sent as null (%#)', async (call, cmd, args) => {
		const shell = installFakeShell(() => ({ ok: [] }));
		await call();
		expect(payload(shell.messages[0])).toStrictEqual({ cmd, ...args });
	});
});
