/** The isolation page's commands, sent over the bare command channel, and the records they answer. */
import { sendCommand } from '$lib/api/channel';

export type IsolationLevel = 'None' | 'Basic' | 'Standard' | 'Strict' | 'Maximum';

export interface ResourceLimits {
	cpu_cores: number | null;
	memory_mb: number | null;
	disk_mb: number | null;
	network_mbps: number | null;
}

export interface SecurityPolicy {
	id: string;
	name: string;
	rules: string[];
}

export interface IsolationProfile {
	id: string;
	name: string;
	description: string;
	isolation_level: IsolationLevel;
	default_settings: {
		network_isolation: boolean;
		filesystem_isolation: boolean;
		process_isolation: boolean;
		resource_limits: ResourceLimits;
	};
	allowed_applications: string[];
	security_policies: SecurityPolicy[];
}

export interface Sandbox {
	id: string;
	name: string;
	isolation_level: IsolationLevel;
	status: string;
	created_at: string;
	last_used: string;
	allowed_paths: string[];
	blocked_paths: string[];
	network_access: string;
	resource_limits: ResourceLimits;
	processes: string[];
}

export interface PortMapping {
	host_port: number;
	container_port: number;
	protocol: string;
}

export interface VolumeMount {
	host_path: string;
	container_path: string;
	read_only: boolean;
}

export interface Container {
	id: string;
	name: string;
	image: string;
	status: string;
	created_at: string;
	ports: PortMapping[];
	volumes: VolumeMount[];
	environment: Record<string, string>;
	security_profile: {
		privileged: boolean;
		apparmor_profile: string | null;
		seccomp_profile: string | null;
		capabilities: string[];
		no_new_privileges: boolean;
	};
	processes: string[];
}

export interface IsolationEvent {
	id: string;
	timestamp: string;
	event_type: string;
	sandbox_id: string | null;
	container_id: string | null;
	process_id: string | null;
	description: string;
	severity: string;
	details: Record<string, unknown>;
}

export interface IsolationDashboard {
	total_sandboxes: number;
	running_sandboxes: number;
	total_containers: number;
	running_containers: number;
	isolated_processes: number;
	total_profiles: number;
	recent_events: number;
	security_violations: number;
}

export const getIsolationDashboard = () => sendCommand<IsolationDashboard>('get_isolation_dashboard');
export const getSandboxes = () => sendCommand<Sandbox[]>('get_sandboxes');
export const getContainers = () => sendCommand<Container[]>('get_containers');
export const getIsolationProfiles = () => sendCommand<IsolationProfile[]>('get_isolation_profiles');
/** The newest `limit` events (100 when null), newest first. */
export const getIsolationEvents = (limit: number | null = null) => sendCommand<IsolationEvent[]>('get_isolation_events', { limit });

export const createSandbox = (name: string, profileId: string) => sendCommand<string>('create_sandbox', { name, profileId });
export const startSandbox = (sandboxId: string) => sendCommand<null>('start_sandbox', { sandboxId });
export const stopSandbox = (sandboxId: string) => sendCommand<null>('stop_sandbox', { sandboxId });

export const createContainer = (name: string, image: string, profileId: string) =>
	sendCommand<string>('create_container', { name, image, profileId });
export const startContainer = (containerId: string) => sendCommand<null>('start_container', { containerId });
export const stopContainer = (containerId: string) => sendCommand<null>('stop_container', { containerId });
