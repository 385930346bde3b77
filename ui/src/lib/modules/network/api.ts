/** The network monitor's commands and records: live connections, traffic figures and the Little Snitch companion. */
import { callCommand } from '$lib/api/channel';

/** One endpoint of the machine's connection table. */
export interface NetworkConnection {
	id: string;
	process_name: string;
	process_id: number;
	local_address: string;
	local_port: number;
	remote_address: string;
	remote_port: number;
	protocol: string;
	/** Empty for UDP. */
	state: string;
	bytes_sent: number;
	bytes_received: number;
	established_at: string;
	/** Present once the network monitor has resolved the remote address to a name. */
	remote_hostname?: string;
}

export interface NetworkStats {
	total_connections: number;
	active_connections: number;
	bytes_sent_total: number;
	bytes_received_total: number;
	bytes_sent_per_sec: number;
	bytes_received_per_sec: number;
	blocked_connections: number;
	suspicious_connections: number;
	/** The blocked count is read from the emulated Windows host's firewall log; nothing is blocked here. */
	emulated: boolean;
}

export interface LittleSnitchStatus {
	supported: boolean;
	installed: boolean;
	app_path: string | null;
	docs_url: string;
	status_message: string;
}

export type RuleAction = 'allow' | 'deny';

export interface LittleSnitchRule {
	id: string;
	action: RuleAction | string;
	direction: string;
	process: string;
	remote_host: string;
	ports: string;
	protocol: string;
	notes: string;
	category: string;
	priority: 'critical' | 'recommended' | 'optional' | string;
}

export type TrustLevel = 'trusted' | 'unknown' | 'suspicious';

export interface DomainTrustEntry {
	domain: string;
	trust_level: TrustLevel | string;
	category: string;
	first_seen: string;
	connection_count: number;
	notes: string;
}

export interface LittleSnitchProfile {
	name: string;
	description: string;
	created_at: string;
	/** The rule-group document, pretty-printed JSON. */
	rules_json: string;
	rule_count: number;
}

export const getNetworkConnections = () => callCommand<NetworkConnection[]>('get_network_connections');
export const getNetworkStats = () => callCommand<NetworkStats>('get_network_stats');
export const getLittleSnitchStatus = () => callCommand<LittleSnitchStatus>('get_little_snitch_status');
export const getLittleSnitchRules = () => callCommand<LittleSnitchRule[]>('get_little_snitch_rules');
export const getLittleSnitchDomainTrust = () => callCommand<DomainTrustEntry[]>('get_little_snitch_domain_trust');
export const exportLittleSnitchProfile = () => callCommand<LittleSnitchProfile>('export_little_snitch_profile');
