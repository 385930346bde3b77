/** The tamper-detection page's commands and the records they answer. */
import { sendCommand } from '$lib/api/channel';

export interface TamperDashboard {
	integrity_checks_total: number;
	integrity_checks_passing: number;
	anomaly_detectors_active: number;
	anomaly_detectors_alerting: number;
	tamper_alerts_total: number;
	tamper_alerts_unresolved: number;
	secure_boot_enabled: boolean;
	system_baseline_valid: boolean;
	recent_events: number;
}

export interface IntegrityCheck {
	id: string;
	name: string;
	target_path: string;
	check_type: string;
	expected_hash: string;
	/** Null until the target is first read. */
	last_check: string | null;
	status: string;
	check_interval: number;
	enabled: boolean;
	/** The target is read on the emulated Windows host (drive C:, the registry). */
	emulated: boolean;
	/** Why the target could not be read when last tried; null when it was read. */
	read_failure: string | null;
}

export interface AnomalyDetector {
	id: string;
	name: string;
	detector_type: string;
	target: string;
	threshold: number;
	baseline_values: number[];
	/** Null until the detector raises an alert. */
	last_detection: string | null;
	status: string;
	sensitivity: number;
	enabled: boolean;
}

export interface BootMeasurement {
	pcr_index: number;
	measurement: string;
	description: string;
	timestamp: string;
}

export interface SecureBootInfo {
	enabled: boolean;
	secure_boot_supported: boolean;
	measured_boot: boolean;
	tpm_present: boolean;
	tpm_version: string | null;
	boot_measurements: BootMeasurement[];
	last_verification: string;
	status: string;
}

export interface TamperAlert {
	id: string;
	timestamp: string;
	alert_type: string;
	severity: string;
	description: string;
	affected_resource: string;
	detected_changes: string[];
	recommended_actions: string[];
	resolved: boolean;
	resolved_at: string | null;
}

export const getTamperDetectionDashboard = () => sendCommand<TamperDashboard>('get_tamper_detection_dashboard');
export const getIntegrityChecks = () => sendCommand<IntegrityCheck[]>('get_integrity_checks');
export const getAnomalyDetectors = () => sendCommand<AnomalyDetector[]>('get_anomaly_detectors');
export const getSecureBootStatus = () => sendCommand<SecureBootInfo>('get_secure_boot_status');
export const getTamperAlerts = () => sendCommand<TamperAlert[]>('get_tamper_alerts');
export const runIntegrityCheck = (checkId: string) => sendCommand<string>('run_integrity_check', { checkId });
export const resolveTamperAlert = (alertId: string) => sendCommand<null>('resolve_tamper_alert', { alertId });
export const captureSystemBaseline = () => sendCommand<null>('capture_system_baseline');
export const performAnomalyDetection = () => sendCommand<string[]>('perform_anomaly_detection');
