/** What the network page shows for each record: labels, colours, filters and the Suspicious rule. */
import type { DomainTrustEntry, LittleSnitchProfile, LittleSnitchRule, LittleSnitchStatus, NetworkConnection } from './api';

export type PanelTab = 'rules' | 'domains' | 'export';
export type RuleFilter = 'all' | 'allow' | 'deny';
export type TrustFilter = 'all' | 'trusted' | 'unknown' | 'suspicious';
export type Tone = 'green' | 'red' | 'amber' | 'outline';

const CATEGORY_LABELS: Record<string, string> = {
	ai_endpoint: 'AI Endpoint',
	telemetry: 'Telemetry',
	update: 'OS Update',
	cdn: 'CDN',
	local: 'Local',
	uncategorized: 'Unknown',
	suspicious: 'Suspicious'
};

/** The category as the user reads it; an unknown one as it came. */
export function categoryLabel(category: string): string {
	return Object.hasOwn(CATEGORY_LABELS, category) ? CATEGORY_LABELS[category] : category;
}

/** A process with the stand-in name, a web proxy port or an unusually high process id. */
export function isSuspicious(connection: NetworkConnection): boolean {
	return connection.process_name === 'unknown.exe' || connection.remote_port === 8080 || connection.process_id > 50000;
}

/** ":443" or, once the monitor has a name for the address, ":443(host.example)". */
export function remotePortText(connection: NetworkConnection): string {
	const host = connection.remote_hostname;
	return `:${connection.remote_port}${host ? `(${host})` : ''}`;
}

export function filterRules(rules: readonly LittleSnitchRule[], filter: RuleFilter): LittleSnitchRule[] {
	return filter === 'all' ? [...rules] : rules.filter((rule) => rule.action === filter);
}

export function filterDomains(domains: readonly DomainTrustEntry[], filter: TrustFilter): DomainTrustEntry[] {
	return filter === 'all' ? [...domains] : domains.filter((domain) => domain.trust_level === filter);
}

export interface TrustCounts {
	trusted: number;
	unknown: number;
	suspicious: number;
}

export function trustCounts(domains: readonly DomainTrustEntry[]): TrustCounts {
	const counts: TrustCounts = { trusted: 0, unknown: 0, suspicious: 0 };
	for (const { trust_level } of domains) {
		if (trust_level === 'trusted' || trust_level === 'unknown' || trust_level === 'suspicious') counts[trust_level] += 1;
	}
	return counts;
}

/** The panel appears when there is anything to show in it: after a load, always (the built-in rules). */
export function showsSnitchPanel(
	status: LittleSnitchStatus | null,
	rules: readonly LittleSnitchRule[],
	domains: readonly DomainTrustEntry[]
): boolean {
	return status?.supported === true || rules.length > 0 || domains.length > 0;
}

export function actionTone(action: string): Tone {
	return action === 'allow' ? 'green' : 'red';
}

export function trustTone(trust: string): Tone {
	if (trust === 'trusted') return 'green';
	if (trust === 'suspicious') return 'red';
	return 'amber';
}

export function priorityClass(priority: string): string {
	if (priority === 'critical') return 'text-red-800 dark:text-red-400';
	if (priority === 'recommended') return 'text-amber-800 dark:text-amber-400';
	return 'text-muted-foreground';
}

export function ruleRowClass(action: string): string {
	return action === 'deny' ? 'bg-red-500/5' : 'bg-emerald-500/5';
}

export function domainRowClass(trust: string): string {
	if (trust === 'suspicious') return 'bg-red-500/5';
	if (trust === 'unknown') return 'bg-amber-500/5';
	return '';
}

/** "21 rules · Generated " and the creation time in the browser's own date-and-time format. */
export function profileSummary(profile: LittleSnitchProfile): string {
	return `${profile.rule_count} rules · Generated ${new Date(profile.created_at).toLocaleString()}`;
}

export const TONE_CLASSES: Record<Tone, string> = {
	red: 'border-transparent bg-red-500/15 text-red-800 dark:text-red-400',
	amber: 'border-transparent bg-amber-500/15 text-amber-800 dark:text-amber-400',
	green: 'border-transparent bg-emerald-500/15 text-emerald-800 dark:text-emerald-400',
	outline: 'border-border text-muted-foreground'
};

/** The Little Snitch product page, opened in the user's browser. */
export const LITTLE_SNITCH_PAGE = 'https://www.obdev.at/products/littlesnitch/index.html';
