/** The network monitor's commands, with its Little Snitch rules; answers stay untyped records until a page reads them. */
import { callCommand, type JsonRecord } from '$lib/api/channel';

export const getNetworkConnections = () => callCommand<JsonRecord[]>('get_network_connections');
export const getNetworkStats = () => callCommand<JsonRecord>('get_network_stats');
export const getLittleSnitchStatus = () => callCommand<JsonRecord>('get_little_snitch_status');
export const getLittleSnitchRules = () => callCommand<JsonRecord[]>('get_little_snitch_rules');
export const getLittleSnitchDomainTrust = () => callCommand<JsonRecord[]>('get_little_snitch_domain_trust');
export const exportLittleSnitchProfile = () => callCommand<unknown>('export_little_snitch_profile');
