/** The threat analytics' commands; answers stay untyped records until a page reads them. */
import { callCommand, type JsonRecord } from '$lib/api/channel';

export const getThreatHistory = (query?: JsonRecord) =>
	callCommand<JsonRecord[]>('get_threat_history', { query: query ?? null });
export const getThreatStats = () => callCommand<JsonRecord>('get_threat_stats');
