/** The security-hardening commands and the records they answer. */
import { callCommand } from '$lib/api/channel';

export interface HardeningDashboard {
	memory_protection: { enabled: boolean; regions_monitored: number; violations_today: number; canary_enabled: boolean; aslr_enabled: boolean };
	secure_logging: { enabled: boolean; encryption_enabled: boolean; tamper_detection: boolean; total_entries: number; retention_days: number };
	rate_limiting: { enabled: boolean; global_rpm: number; active_counters: number; blocked_requests: number; blocks_today: number };
	security_events: { total_events: number; critical_events: number; recent_high_severity: number };
	performance: { average_response_time: number | null; memory_usage_mb: number; last_updated: string };
}

export interface HardeningEvent {
	id: string;
	timestamp: string;
	event_type: string;
	severity: string;
	description: string;
	source: string;
	details: unknown;
}

export interface ProtectedRegion {
	id: string;
	start_address: number;
	size: number;
	protection: { read: boolean; write: boolean; execute: boolean; guard: boolean };
	description: string;
	last_access: string;
}

export interface MemoryProtectionStatus {
	enabled: boolean;
	canary_enabled: boolean;
	aslr_enabled: boolean;
	dep_enabled: boolean;
	heap_protection: boolean;
	stack_protection: boolean;
	memory_encryption: boolean;
	monitored_regions: ProtectedRegion[];
	violations: unknown[];
}

export interface RateLimitConfig {
	requests_per_minute: number;
	requests_per_hour: number;
	burst_limit: number;
	cooldown_seconds: number;
}

export interface RateLimitingStatus {
	enabled: boolean;
	global_limits: RateLimitConfig;
	endpoint_limits: Record<string, RateLimitConfig>;
	user_limits: Record<string, RateLimitConfig>;
	current_usage: Record<string, unknown>;
	blocked_requests: unknown[];
}

export interface SecureLoggingStatus {
	enabled: boolean;
	log_encryption: boolean;
	tamper_detection: boolean;
	remote_logging: boolean;
	log_retention_days: number;
	sensitive_data_masking: boolean;
	audit_trail: unknown[];
	log_integrity_hash: string;
}

export const getSecurityHardeningDashboard = () => callCommand<HardeningDashboard>('get_security_hardening_dashboard');
export const getSecurityEvents = (limit: number | null = null) => callCommand<HardeningEvent[]>('get_security_events', { limit });
export const verifyLogIntegrity = () => callCommand<boolean>('verify_log_integrity');
export const checkRateLimit = (key: string, endpoint: string, userId: string | null = null) =>
	callCommand<boolean>('check_rate_limit', { key, endpoint, userId });
export const getMemoryProtectionStatus = () => callCommand<MemoryProtectionStatus>('get_memory_protection_status');
export const getRateLimitingStatus = () => callCommand<RateLimitingStatus>('get_rate_limiting_status');
export const getSecureLoggingStatus = () => callCommand<SecureLoggingStatus>('get_secure_logging_status');
