/** The commands behind the shared stores, and the records those stores hold. */
import { callCommand } from '$lib/api/channel';

export type ThreatSeverity = 'low' | 'medium' | 'high' | 'critical';

export type ActivityKind =
	| 'scan_started'
	| 'scan_completed'
	| 'threat_detected'
	| 'threat_quarantined'
	| 'firewall_blocked'
	| 'file_encrypted'
	| 'file_decrypted'
	| 'vulnerability_found'
	| 'system_update'
	| 'settings_changed'
	| 'module_enabled'
	| 'module_disabled';

export interface RecentActivity {
	id: string;
	event_type: ActivityKind;
	title: string;
	description: string;
	severity: ThreatSeverity;
	timestamp: string;
	module: string;
}

export interface ThreatAlert {
	id: string;
	title: string;
	description: string;
	severity: ThreatSeverity;
	source: string;
	timestamp: string;
	resolved: boolean;
	confidence: number;
	dedupe_key: string | null;
}

export interface ScoreBreakdown {
	firewall: number;
	antivirus: number;
	encryption: number;
	updates: number;
	vulnerabilities: number;
}

export interface Improvement {
	id: string;
	title: string;
	description: string;
	points: number;
	category: string;
	action: string;
	difficulty: string;
}

export interface SecurityScore {
	score: number;
	grade: string;
	breakdown: ScoreBreakdown;
	improvements: Improvement[];
}

export type ModuleState = 'active' | 'inactive' | 'warning' | 'error' | 'scanning';

export interface ModuleStatus {
	name: string;
	status: ModuleState;
	enabled: boolean;
	description: string;
	last_activity: string | null;
}

export const getSecurityScore = () => callCommand<SecurityScore>('get_security_score');
export const getModuleStatus = () => callCommand<ModuleStatus[]>('get_module_status');
export const toggleModule = (moduleName: string, enabled: boolean) =>
	callCommand<boolean>('toggle_module', { moduleName, enabled });
export const getRecentActivity = (limit?: number) =>
	callCommand<RecentActivity[]>('get_recent_activity', { limit: limit ?? null });
export const getThreatAlerts = () => callCommand<ThreatAlert[]>('get_threat_alerts');
