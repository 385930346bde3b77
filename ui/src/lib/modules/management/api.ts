/** The management console's commands, sent over the bare command channel, and the records they answer. */
import { sendCommand } from '$lib/api/channel';

export interface ManagementDashboard {
	total_instances: number;
	online_instances: number;
	total_users: number;
	active_alerts: number;
	recent_audit_entries: number;
	policies_count: number;
}

export interface AlertThresholds {
	cpu_usage: number | null;
	memory_usage: number | null;
	disk_usage: number | null;
	threat_score: number | null;
}

export interface ComplianceSettings {
	gdpr_enabled: boolean;
	hipaa_enabled: boolean;
	pci_dss_enabled: boolean;
	auto_reporting: boolean;
}

export interface InstanceConfig {
	auto_update: boolean;
	monitoring_enabled: boolean;
	alert_thresholds: AlertThresholds;
	compliance_settings: ComplianceSettings;
}

export interface ManagedInstance {
	id: string;
	name: string;
	endpoint: string;
	status: string;
	/** The latest status update; null while nothing has been heard from the instance. */
	last_heartbeat: string | null;
	version: string;
	modules: string[];
	config: InstanceConfig;
}

export interface User {
	id: string;
	username: string;
	email: string;
	role: string;
	permissions: string[];
	last_login: string | null;
	created_at: string;
}

export interface PolicyRule {
	id: string;
	condition: string;
	action: string;
	severity: string;
	parameters: Record<string, string>;
}

export interface SecurityPolicy {
	id: string;
	name: string;
	description: string;
	rules: PolicyRule[];
	enabled: boolean;
	created_at: string;
	updated_at: string;
}

export interface AuditLogEntry {
	id: string;
	timestamp: string;
	user_id: string;
	action: string;
	resource: string;
	details: unknown;
	ip_address: string | null;
	user_agent: string | null;
}

export const getManagementDashboardData = () => sendCommand<ManagementDashboard>('get_management_dashboard_data');
export const getManagedInstances = () => sendCommand<ManagedInstance[]>('get_managed_instances');
export const getUsers = () => sendCommand<User[]>('get_users');
export const getSecurityPolicies = () => sendCommand<SecurityPolicy[]>('get_security_policies');
export const getAuditLogs = (limit?: number) => sendCommand<AuditLogEntry[]>('get_audit_logs', { limit: limit ?? null });
export const registerInstance = (name: string, endpoint: string, config: InstanceConfig) =>
	sendCommand<string>('register_instance', { name, endpoint, config });
export const createUser = (username: string, email: string, role: string) =>
	sendCommand<string>('create_user', { username, email, role });
export const createSecurityPolicy = (name: string, description: string, rules: PolicyRule[]) =>
	sendCommand<string>('create_security_policy', { name, description, rules });
