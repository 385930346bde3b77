// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { DomainTrustEntry, LittleSnitchRule, NetworkConnection } from './api';
import {
	categoryLabel,
	filterDomains,
	filterRules,
	isSuspicious,
	profileSummary,
	remotePortText,
	showsSnitchPanel,
	trustCounts,
	trustTone
} from './view';

const connection = (overrides: Partial<NetworkConnection>): NetworkConnection => ({
	id: 'c',
	process_name: 'node.exe',
	process_id: 4120,
	local_address: '127.0.0.1',
	local_port: 5000,
	remote_address: '198.51.100.7',
	remote_port: 443,
	protocol: 'TCP',
	state: 'ESTABLISHED',
	bytes_sent: 0,
	bytes_received: 0,
	established_at: '2026-03-01T10:11:12+00:00',
	...overrides
});

const rule = (id: string, action: string): LittleSnitchRule => ({
	id,
	action,
	direction: 'outgoing',
	process: 'any',
	remote_host: 'h',
	ports: '443',
	protocol: 'tcp',
	notes: '',
	category: 'update',
	priority: 'recommended'
});

const domain = (name: string, trust_level: string): DomainTrustEntry => ({
	domain: name,
	trust_level,
	category: 'uncategorized',
	first_seen: '2026-03-01T10:11:12+00:00',
	connection_count: 1,
	notes: ''
});

describe('network view', () => {
	it.each([
		['ai_endpoint', 'AI Endpoint'],
		['telemetry', 'Telemetry'],
		['update', 'OS Update'],
		['cdn', 'CDN'],
		['local', 'Local'],
		['uncategorized', 'Unknown'],
		['suspicious', 'Suspicious'],
		['gaming', 'gaming'],
		['toString', 'toString']
	])('labels the category %s as %s', (category, label) => {
		expect(categoryLabel(category)).toBe(label);
	});

	it.each([
		[{}, false],
		[{ process_name: 'unknown.exe' }, true],
		[{ remote_port: 8080 }, true],
		[{ process_id: 50000 }, false],
		[{ process_id: 50001 }, true],
		[{ local_port: 8080 }, false]
	])('calls %o suspicious: %s', (overrides, suspicious) => {
		expect(isSuspicious(connection(overrides))).toBe(suspicious);
	});

	it('writes the resolved host name right after the port, without a blank', () => {
		expect(remotePortText(connection({}))).toBe(':443');
		expect(remotePortText(connection({ remote_hostname: 'edge.example.net' }))).toBe(':443(edge.example.net)');
	});

	it('filters rules by action and domains by trust, and counts each trust level', () => {
		const rules = [rule('1', 'allow'), rule('2', 'deny'), rule('3', 'block')];
		expect(filterRules(rules, 'all').map((r) => r.id)).toEqual(['1', '2', '3']);
		expect(filterRules(rules, 'allow').map((r) => r.id)).toEqual(['1']);
		expect(filterRules(rules, 'deny').map((r) => r.id)).toEqual(['2']);
		const domains = [domain('a', 'trusted'), domain('b', 'unknown'), domain('c', 'unknown'), domain('d', 'other')];
		expect(filterDomains(domains, 'unknown').map((d) => d.domain)).toEqual(['b', 'c']);
		expect(filterDomains(domains, 'suspicious')).toEqual([]);
		expect(trustCounts(domains)).toEqual({ trusted: 1, unknown: 2, suspicious: 0 });
		expect(trustTone('other')).toBe('amber');
	});

	it('shows the Little Snitch panel when it has anything to show', () => {
		const status = { supported: false, installed: false, app_path: null, docs_url: '', status_message: '' };
		expect(showsSnitchPanel(null, [], [])).toBe(false);
		expect(showsSnitchPanel(status, [], [])).toBe(false);
		expect(showsSnitchPanel({ ...status, supported: true }, [], [])).toBe(true);
		expect(showsSnitchPanel(status, [rule('1', 'allow')], [])).toBe(true);
		expect(showsSnitchPanel(status, [], [domain('a', 'trusted')])).toBe(true);
	});

	it('sums a profile up with its creation time in local form', () => {
		const created = '2026-03-01T10:11:12+00:00';
		expect(profileSummary({ name: 'n', description: 'd', created_at: created, rules_json: '{}', rule_count: 21 })).toBe(
			`21 rules · Generated ${new Date(created).toLocaleString()}`
		);
	});
});
