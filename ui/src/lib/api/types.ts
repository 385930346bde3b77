/** Records the shared stores read; records that only one page reads are typed by that page. */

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

export interface BenchmarkCategory {
	name: string;
	your_value: number;
	average_value: number;
	status: 'above' | 'below';
}

export interface BenchmarkComparison {
	your_score: number;
	average_score: number;
	top_10_percent: number;
	percentile: number;
	categories: BenchmarkCategory[];
	sample_size: number;
}

export interface ModulesEnabled {
	[module: string]: boolean;
}

export interface AppSettings {
	theme: string;
	auto_start: boolean;
	real_time_protection: boolean;
	auto_update: boolean;
	notifications_enabled: boolean;
	scan_on_startup: boolean;
	modules_enabled: ModulesEnabled;
}

/** Records whose shape is owned by a later page; kept open until that page types them. */
export type JsonRecord = Record<string, unknown>;
