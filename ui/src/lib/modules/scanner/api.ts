/** The malware scanner's commands and the records they answer: scans, quarantine and real-time protection. */
import { callCommand } from '$lib/api/channel';
import type { ThreatSeverity } from '$lib/stores/api';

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

export interface MemoryRegion {
	base_address: number;
	size: number;
	protection: string;
	allocation_type: string;
	suspicious: boolean;
	entropy: number;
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
	memory_regions: MemoryRegion[];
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

/** Answer of get_monitoring_status: whether the real-time monitor runs now. */
export interface MonitoringStatus {
	is_active: boolean;
	last_check: string;
	total_events: number;
	alerts_today: number;
}

/** Answer of perform_advanced_scan; an analysis that did not run is null. */
export interface AdvancedScanResult {
	basic_results: ScanSession | null;
	memory_results: MemoryScanResult[] | null;
	behavioral_results: ProcessBehavior[] | null;
	yara_results: YaraMatch[] | null;
	/** Null when the scan examined nothing (no file scan yet, no files, no processes). */
	comprehensive_score: number | null;
	overall_risk_assessment: string;
}

export const startScan = (scanType: string) => callCommand<ScanStatus>('start_scan', { scanType });
export const startCustomScan = (targetPaths: string[]) => callCommand<ScanStatus>('start_custom_scan', { targetPaths });
export const getScanStatus = (scanId: string) => callCommand<ScanProgress>('get_scan_status', { scanId });
export const getScanResults = (scanId: string) => callCommand<ScanSession>('get_scan_results', { scanId });
export const stopScan = (scanId: string) => callCommand<boolean>('stop_scan', { scanId });
export const quarantineThreats = (threatIds: string[]) => callCommand<number>('quarantine_threats', { threatIds });

// The page never narrows an advanced scan to chosen paths; the back end picks them from the scan type.
export const performAdvancedScan = (scanType: string) =>
	callCommand<AdvancedScanResult>('perform_advanced_scan', { scanType, targetPaths: null });

export const getMonitoringStatus = () => callCommand<MonitoringStatus>('get_monitoring_status');
/** True when it switched monitoring on, false when it was on already. */
export const startRealTimeMonitoring = () => callCommand<boolean>('start_real_time_monitoring');
