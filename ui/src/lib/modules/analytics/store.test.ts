import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, payload, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import type { ThreatEvent, ThreatStats } from './api';
import { AnalyticsStore } from './store.svelte';

export const STATS: ThreatStats = {
	total_threats: 3,
	threats_today: 3,
	threats_this_week: 3,
	threats_this_month: 3,
	resolved_threats: 2,
	unresolved_threats: 1,
	by_severity: { low: 1, medium: 1, high: 1, critical: 0 },
	by_type: [],
	daily_counts: [{ date: '2024-05-01', count: 3, blocked: 1, resolved: 2 }],
	hourly_distribution: [
		{ hour: 0, count: 0 },
		{ hour: 1, count: 4 }
	],
	trend: { direction: 'stable', percentage_change: 0, comparison_period: 'vs. previous 30 days' },
	emulated: false
};

const EVENT: ThreatEvent = {
	id: 'e',
	threat_type: 'malware',
	severity: 'high',
	source: 's',
	description: 'd',
	timestamp: '2024-05-01T10:00:00Z',
	resolved: false,
	resolved_at: null,
	action_taken: null,
	sample: false,
	emulated: false
};

afterEach(removeFakeShell);

describe('the analytics store', () => {
	it('asks for both at once and derives the chart scales', async () => {
		const shell = installFakeShell((message: ChannelMessage): Reply =>
			message.cmd === 'get_threat_stats' ? { ok: STATS } : { ok: [EVENT] }
		);
		const store = new AnalyticsStore();
		expect(store.days).toBe(14);
		const loading = store.load();
		expect(shell.messages.map(payload)).toEqual([
			{ cmd: 'get_threat_stats' },
			{ cmd: 'get_threat_history', query: { days: 14, limit: 50 } }
		]);
		await loading;
		expect(store.loading).toBe(false);
		expect(store.stats).toEqual(STATS);
		expect(store.events).toEqual([EVENT]);
		expect(store.maxDaily).toBe(3);
		expect(store.maxHourly).toBe(4);
		expect(store.severityTotal).toBe(3);
	});

	it.each([
		['nothing is the emulated host\'s', STATS, [EVENT], false],
		['the statistics count its events', { ...STATS, emulated: true }, [], true],
		['a listed event is its', STATS, [EVENT, { ...EVENT, id: 'f', emulated: true }], true]
	])('says it shows the emulated host when %s', async (_, stats, events, emulated) => {
		installFakeShell((message: ChannelMessage): Reply =>
			message.cmd === 'get_threat_stats' ? { ok: stats } : { ok: events }
		);
		const store = new AnalyticsStore();
		expect(store.readsEmulatedHost).toBe(false);
		await store.load();
		expect(store.readsEmulatedHost).toBe(emulated);
	});

	it('keeps what it had when either command fails', async () => {
		let fail = false;
		installFakeShell((message: ChannelMessage): Reply => {
			if (fail && message.cmd === 'get_threat_history') return { err: 'boom' };
			return message.cmd === 'get_threat_stats' ? { ok: STATS } : { ok: [EVENT] };
		});
		const store = new AnalyticsStore();
		await store.load();
		fail = true;
		const console_ = vi.spyOn(console, 'error').mockImplementation(() => {});
		await store.load();
		expect(store.stats).toEqual(STATS);
		expect(store.events).toEqual([EVENT]);
		expect(console_).toHaveBeenCalledWith('Failed to load analytics:', 'boom');
		expect(store.loading).toBe(false);
	});

	it('reloads both with the period chosen', async () => {
		const shell = installFakeShell((message: ChannelMessage): Reply =>
			message.cmd === 'get_threat_stats' ? { ok: STATS } : { ok: [] }
		);
		const store = new AnalyticsStore();
		await store.choosePeriod(7);
		expect(store.days).toBe(7);
		expect(shell.messages.map(payload)).toEqual([
			{ cmd: 'get_threat_stats' },
			{ cmd: 'get_threat_history', query: { days: 7, limit: 50 } }
		]);
	});
});
