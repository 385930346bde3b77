/** Answers of the network commands for the unit and page tests: a small machine with one of each kind. */
import type { Reply } from '$lib/testing/fake-shell';
import type { ChannelMessage } from '$lib/api/channel';
import type { DomainTrustEntry, LittleSnitchProfile, LittleSnitchRule, LittleSnitchStatus, NetworkConnection, NetworkStats } from './api';

export const CONNECTIONS: NetworkConnection[] = [
	{
		id: 'c1',
		process_name: 'node.exe',
		process_id: 4120,
		local_address: '192.168.1.23',
		local_port: 49715,
		remote_address: '52.230.222.68',
		remote_port: 443,
		protocol: 'TCP',
		state: 'ESTABLISHED',
		bytes_sent: 0,
		bytes_received: 0,
		established_at: '2026-03-01T10:11:12+00:00',
		remote_hostname: 'edge.example.net'
	},
	{
		id: 'c2',
		process_name: 'proxy.exe',
		process_id: 980,
		local_address: '0.0.0.0',
		local_port: 135,
		remote_address: '10.0.0.9',
		remote_port: 8080,
		protocol: 'TCP',
		state: 'SYN_SENT',
		bytes_sent: 0,
		bytes_received: 0,
		established_at: '2026-03-01T10:11:12+00:00'
	},
	{
		id: 'c3',
		process_name: '<b>svchost.exe</b>',
		process_id: 1696,
		local_address: '0.0.0.0',
		local_port: 123,
		remote_address: '0.0.0.0',
		remote_port: 0,
		protocol: 'UDP',
		state: '',
		bytes_sent: 0,
		bytes_received: 0,
		established_at: '2026-03-01T10:11:12+00:00'
	}
];

export const STATS: NetworkStats = {
	total_connections: 11,
	active_connections: 7,
	bytes_sent_total: 5_000_000,
	bytes_received_total: 9_000,
	bytes_sent_per_sec: 1_048_576,
	bytes_received_per_sec: 1536,
	blocked_connections: 3,
	suspicious_connections: 2,
	emulated: false
};

export const STATUS: LittleSnitchStatus = {
	supported: false,
	installed: false,
	app_path: null,
	docs_url: 'https://www.obdev.at/products/littlesnitch/index.html',
	status_message: 'Little Snitch integration is macOS-only.'
};

const rule = (id: string, action: string, remote_host: string, category: string, priority: string): LittleSnitchRule => ({
	id,
	action,
	direction: 'outgoing',
	process: 'any',
	remote_host,
	ports: '443',
	protocol: 'tcp',
	notes: `${remote_host} note`,
	category,
	priority
});

export const RULES: LittleSnitchRule[] = [
	rule('lsr-001', 'allow', 'api.openai.com', 'ai_endpoint', 'critical'),
	rule('lsr-012', 'deny', 'telemetry.microsoft.com', 'telemetry', 'recommended'),
	rule('lsr-020', 'deny', '52.230.222.68', 'uncategorized', 'optional')
];

export const DOMAINS: DomainTrustEntry[] = [
	{ domain: '52.230.222.68', trust_level: 'unknown', category: 'uncategorized', first_seen: '2026-03-01T10:11:12+00:00', connection_count: 1, notes: 'Not in known-domain registry' },
	{ domain: '127.0.0.1', trust_level: 'trusted', category: 'local', first_seen: '2026-03-01T10:11:12+00:00', connection_count: 4, notes: 'Loopback' }
];

export const PROFILE: LittleSnitchProfile = {
	name: 'Halvorix Recommended Rules',
	description: 'Import this file into Little Snitch as a Rule Group to enforce Halvorix recommended network policies.',
	created_at: '2026-03-01T10:11:12+00:00',
	rules_json: '{\n  "name": "Halvorix Recommended Rules",\n  "rules": []\n}',
	rule_count: 21
};

export const ANSWERS: Record<string, unknown> = {
	get_network_connections: CONNECTIONS,
	get_network_stats: STATS,
	get_little_snitch_status: STATUS,
	get_little_snitch_rules: RULES,
	get_little_snitch_domain_trust: DOMAINS,
	export_little_snitch_profile: PROFILE
};

/** A shell that answers every network command, except those `failing` names, which fail. */
export function networkReplies(failing: Record<string, string> = {}): (message: ChannelMessage) => Reply {
	return (message) => (message.cmd in failing ? { err: failing[message.cmd] } : { ok: ANSWERS[message.cmd] });
}
