/** Typed wrappers: one per back-end command that pages call by name, with the dispatcher's argument keys. */
import { callCommand } from './channel';
import type {
	AdvancedScanResult,
	AppSettings,
	BenchmarkComparison,
	JsonRecord,
	ModuleStatus,
	RecentActivity,
	ScanProgress,
	ScanSession,
	ScanStatus,
	SecurityScore,
	ThreatAlert
} from './types';

export const getSystemInfo = () => callCommand<JsonRecord>('get_system_info');
export const getSecurityScore = () => callCommand<SecurityScore>('get_security_score');
export const getModuleStatus = () => callCommand<ModuleStatus[]>('get_module_status');
export const toggleModule = (moduleName: string, enabled: boolean) =>
	callCommand<boolean>('toggle_module', { moduleName, enabled });
export const getRecentActivity = (limit?: number) =>
	callCommand<RecentActivity[]>('get_recent_activity', { limit: limit ?? null });
export const getThreatAlerts = () => callCommand<ThreatAlert[]>('get_threat_alerts');
export const getBenchmarkComparison = () => callCommand<BenchmarkComparison>('get_benchmark_comparison');
export const getHardeningSteps = () => callCommand<JsonRecord[]>('get_hardening_steps');

export const startScan = (scanType: string) => callCommand<ScanStatus>('start_scan', { scanType });
export const startCustomScan = (targetPaths: string[]) => callCommand<ScanStatus>('start_custom_scan', { targetPaths });
export const getScanStatus = (scanId: string) => callCommand<ScanProgress>('get_scan_status', { scanId });
export const getScanResults = (scanId: string) => callCommand<ScanSession>('get_scan_results', { scanId });
export const stopScan = (scanId: string) => callCommand<boolean>('stop_scan', { scanId });
export const quarantineThreats = (threatIds: string[]) => callCommand<number>('quarantine_threats', { threatIds });

export const getFirewallStatus = () => callCommand<JsonRecord>('get_firewall_status');
export const toggleFirewall = (enabled: boolean) => callCommand<unknown>('toggle_firewall', { enabled });
export const getFirewallRules = () => callCommand<JsonRecord[]>('get_firewall_rules');
export const addFirewallRule = (rule: JsonRecord) => callCommand<unknown>('add_firewall_rule', { rule });
export const removeFirewallRule = (ruleId: string) => callCommand<unknown>('remove_firewall_rule', { ruleId });
export const toggleFirewallRule = (ruleName: string, enabled: boolean) =>
	callCommand<unknown>('toggle_firewall_rule', { ruleName, enabled });

export const encryptFile = (filePath: string, password: string) =>
	callCommand<JsonRecord>('encrypt_file', { filePath, password });
export const decryptFile = (filePath: string, password: string) =>
	callCommand<JsonRecord>('decrypt_file', { filePath, password });
export const getEncryptedFiles = () => callCommand<JsonRecord[]>('get_encrypted_files');
export const removeEncryptedFile = (fileId: string, deleteFile: boolean) =>
	callCommand<unknown>('remove_encrypted_file', { fileId, deleteFile });

export const scanVulnerabilities = () => callCommand<JsonRecord[]>('scan_vulnerabilities');
export const getVulnerabilities = () => callCommand<JsonRecord[]>('get_vulnerabilities');

export const getNetworkConnections = () => callCommand<JsonRecord[]>('get_network_connections');
export const getNetworkStats = () => callCommand<JsonRecord>('get_network_stats');
export const getLittleSnitchStatus = () => callCommand<JsonRecord>('get_little_snitch_status');
export const getLittleSnitchRules = () => callCommand<JsonRecord[]>('get_little_snitch_rules');
export const getLittleSnitchDomainTrust = () => callCommand<JsonRecord[]>('get_little_snitch_domain_trust');
export const exportLittleSnitchProfile = () => callCommand<unknown>('export_little_snitch_profile');

export const getSettings = () => callCommand<AppSettings>('get_settings');
export const updateSettings = (settings: AppSettings) => callCommand<AppSettings>('update_settings', { settings });

export const exportFirewallRules = (filePath: string) => callCommand<unknown>('export_firewall_rules', { filePath });
export const importFirewallRules = (filePath: string, merge: boolean) =>
	callCommand<unknown>('import_firewall_rules', { filePath, merge });
export const exportEncryptionKeys = (filePath: string, exportPassword: string) =>
	callCommand<unknown>('export_encryption_keys', { filePath, exportPassword });
export const importEncryptionKeys = (filePath: string, importPassword: string) =>
	callCommand<unknown>('import_encryption_keys', { filePath, importPassword });

export const getThreatHistory = (query?: JsonRecord) =>
	callCommand<JsonRecord[]>('get_threat_history', { query: query ?? null });
export const getThreatStats = () => callCommand<JsonRecord>('get_threat_stats');

export const getPlugins = () => callCommand<JsonRecord[]>('get_plugins');
export const uninstallPlugin = (pluginId: string) => callCommand<unknown>('uninstall_plugin', { pluginId });
export const togglePlugin = (pluginId: string, enabled: boolean) =>
	callCommand<unknown>('toggle_plugin', { pluginId, enabled });
export const getPluginInfo = (pluginId: string) => callCommand<JsonRecord>('get_plugin_info', { pluginId });

// The page never narrows an advanced scan to chosen paths; the back end picks them from the scan type.
export const performAdvancedScan = (scanType: string) =>
	callCommand<AdvancedScanResult>('perform_advanced_scan', { scanType, targetPaths: null });

export const getAutonomousResponsePlaybooks = () => callCommand<JsonRecord[]>('get_autonomous_response_playbooks');
export const runAutonomousResponseDryRun = (playbookId: string, target: string) =>
	callCommand<JsonRecord>('run_autonomous_response_dry_run', { playbookId, target });
export const getAttackSurfaceSnapshot = () => callCommand<JsonRecord>('get_attack_surface_snapshot');
export const refreshAttackSurfaceSnapshot = () => callCommand<JsonRecord>('refresh_attack_surface_snapshot');
export const getSignedRulePackStatus = () => callCommand<JsonRecord>('get_signed_rule_pack_status');
export const verifyRulePackSignature = (packId: string) =>
	callCommand<JsonRecord>('verify_rule_pack_signature', { packId });

export const storeOllamaApiKey = (apiKey: string) => callCommand<unknown>('store_ollama_api_key', { apiKey });
export const hasOllamaApiKey = () => callCommand<boolean>('has_ollama_api_key');
export const deleteOllamaApiKey = () => callCommand<unknown>('delete_ollama_api_key');
export const storeMistralApiKey = (apiKey: string) => callCommand<unknown>('store_mistral_api_key', { apiKey });
export const hasMistralApiKey = () => callCommand<boolean>('has_mistral_api_key');
export const deleteMistralApiKey = () => callCommand<unknown>('delete_mistral_api_key');
export const getAiProvider = () => callCommand<string>('get_ai_provider');
export const storeElevenlabsApiKey = (apiKey: string) => callCommand<unknown>('store_elevenlabs_api_key', { apiKey });
export const hasElevenlabsApiKey = () => callCommand<boolean>('has_elevenlabs_api_key');
export const deleteElevenlabsApiKey = () => callCommand<unknown>('delete_elevenlabs_api_key');
export const generateHalvoBriefing = () => callCommand<JsonRecord>('generate_halvo_briefing');
