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

/** Answer of start_scan and start_custom_scan. */
export interface ScanStatus {
	id: string;
	scan_type: string;
	status: string;
	started_at: string;
	total_files: number;
	scanned_files: number;
	threats_found: number;
}

/** Answer of get_scan_status. */
export interface ScanProgress {
	id: string;
	status: string;
	progress: number;
	current_file: string | null;
	scanned_files: number;
	threats_found: number;
	estimated_time_remaining: string | null;
}

export interface DetectedThreat {
	id: string;
	name: string;
	threat_type: string;
	severity: ThreatSeverity;
	file_path: string;
	detected_at: string;
	status: string;
	description: string;
}

/** Answer of get_scan_results. */
export interface ScanSession {
	id: string;
	scan_type: string;
	status: string;
	started_at: string;
	completed_at: string | null;
	total_files: number;
	scanned_files: number;
	threats: DetectedThreat[];
	duration_seconds: number;
}

export interface DetectedSignature {
	signature_id: string;
	name: string;
	offset: number;
	pattern: string;
	severity: ThreatSeverity;
	description: string;
}

export interface MemoryScanResult {
	process_id: number;
	process_name: string;
	memory_regions: unknown[];
	detected_signatures: DetectedSignature[];
	suspicious_patterns: string[];
	scan_duration_ms: number;
}

export interface BehaviorAnomaly {
	anomaly_type: string;
	severity: ThreatSeverity;
	description: string;
	confidence: number;
	timestamp: string;
}

export interface ProcessBehavior {
	process_id: number;
	process_name: string;
	behavior_score: number;
	anomalies: BehaviorAnomaly[];
	risk_level: string;
	recommendations: string[];
}

export interface YaraStringMatch {
	file_path: string;
	offset: number;
	string_identifier: string;
	string_data: string;
}

export interface YaraMatch {
	rule_id: string;
	rule_name: string;
	matches: YaraStringMatch[];
	severity: ThreatSeverity;
}

/** Answer of perform_advanced_scan; an analysis that did not run is null. */
export interface AdvancedScanResult {
	basic_results: ScanSession | null;
	memory_results: MemoryScanResult[] | null;
	behavioral_results: ProcessBehavior[] | null;
	yara_results: YaraMatch[] | null;
	comprehensive_score: number;
	overall_risk_assessment: string;
}

/** Records whose shape is owned by a later page; kept open until that page types them. */
export type JsonRecord = Record<string, unknown>;
