import { describe, expect, it, vi } from 'vitest';
import type { ThreatEvent, ThreatStats } from '$lib/modules/analytics/api';
import { payload } from '$lib/testing/fake-shell';
import AnalyticsPage from '../../src/routes/analytics/+page.svelte';
import { pageHarness } from '../page-harness';

const STATS: ThreatStats = {
	total_threats: 3,
	threats_today: 3,
	threats_this_week: 3,
	threats_this_month: 3,
	resolved_threats: 2,
	unresolved_threats: 1,
	by_severity: { low: 1, medium: 1, high: 1, critical: 0 },
	by_type: [
		{ threat_type: 'BlockedConnection', count: 1, percentage: 33.333336 },
		{ threat_type: 'Unauthorized_Access', count: 2, percentage: 66.66667 }
	],
	daily_counts: Array.from({ length: 14 }, (_, i) => ({
		date: `2024-05-${String(i + 1).padStart(2, '0')}`,
		count: i === 13 ? 2 : 0,
		blocked: i === 13 ? 2 : 0,
		resolved: i === 13 ? 2 : 0
	})),
	hourly_distribution: Array.from({ length: 24 }, (_, hour) => ({ hour, count: hour === 6 || hour === 10 ? 1 : 0 })),
	trend: { direction: 'up', percentage_change: 10, comparison_period: 'vs. previous 30 days' },
	emulated: false
};

const event = (id: string, extra: Partial<ThreatEvent> = {}): ThreatEvent => ({
	id,
	threat_type: 'blocked_connection',
	severity: 'low',
	source: 'Windows Firewall',
	description: `Event ${id}`,
	timestamp: '2024-05-14T10:00:00Z',
	resolved: true,
	resolved_at: null,
	action_taken: null,
	sample: false,
	emulated: false,
	...extra
});

const { render, byTestId, allByTestId, text, until } = pageHarness(AnalyticsPage);

describe('analytics page', () => {
	it('shows the cards, charts and at most fifteen events', async () => {
		const events = Array.from({ length: 20 }, (_, i) => event(`e${i}`, i === 1 ? { resolved: false, severity: 'critical' } : {}));
		const shell = render((message) => ({ ok: message.cmd === 'get_threat_stats' ? STATS : events }));
		expect(document.title).toBe('Security Analytics - Halvorix Suite');
		expect(byTestId('analytics-loading')).not.toBeNull();
		await until(() => expect(byTestId('analytics-card-total')).not.toBeNull());
		expect(shell.messages.map(payload)).toEqual([
			{ cmd: 'get_threat_stats' },
			{ cmd: 'get_threat_history', query: { days: 14, limit: 50 } }
		]);
		expect(['total', 'today', 'resolved', 'unresolved'].map((k) => text(byTestId(`analytics-card-${k}-value`)))).toEqual([
			'3',
			'3',
			'2',
			'1'
		]);
		expect(text(byTestId('analytics-trend'))).toBe('+10.0% vs. previous 30 days');
		expect(allByTestId('analytics-type-name').map(text)).toEqual(['Unauthorized Access', 'BlockedConnection']);
		expect(allByTestId('analytics-type-share').map(text)).toEqual(['66.7%', '33.3%']);
		expect(allByTestId('analytics-daily-column')).toHaveLength(14);
		// Past a week every other date is shown, so that none runs into the next.
		expect(allByTestId('analytics-daily-date').slice(11).map(text)).toEqual(['', '05/13', '']);
		const last = allByTestId('analytics-daily-column')[13].children;
		expect([...last].map((part) => (part as HTMLElement).title)).toEqual(['Resolved: 2', 'Blocked: 2', 'Other: 0']);
		expect([...last].map((part) => (part as HTMLElement).style.height)).toEqual(['100%', '0%', '0%']);
		expect(allByTestId('analytics-hour')).toHaveLength(24);
		expect(text(byTestId('analytics-peak'))).toBe('Peak activity at 6:00');
		expect(allByTestId('analytics-severity-row').map(text)).toEqual([
			'Critical 0 (0.0%)',
			'High 1 (33.3%)',
			'Medium 1 (33.3%)',
			'Low 1 (33.3%)'
		]);
		expect(text(byTestId('analytics-ring-total'))).toBe('3');
		const rows = allByTestId('analytics-event-row');
		expect(rows).toHaveLength(15);
		expect(text(rows[0])).toContain('blocked connection');
		expect(text(rows[0])).toContain('Resolved');
		expect(text(rows[1])).toContain('CRITICAL');
		expect(text(rows[1])).toContain('Open');
	});

	it('marks sample events as samples, and says so only while it shows some', async () => {
		const zero: ThreatStats = { ...STATS, total_threats: 0, threats_today: 0, resolved_threats: 0, unresolved_threats: 0 };
		const events = [event('read'), event('s1', { sample: true }), event('s2', { sample: true })];
		render((message) => ({ ok: message.cmd === 'get_threat_stats' ? zero : events }));
		await until(() => expect(allByTestId('analytics-event-row')).toHaveLength(3));
		expect(text(byTestId('analytics-sample-notice'))).toBe('Sample events: no Security log could be read');
		expect(allByTestId('analytics-event-row').map((row) => row.dataset.sample)).toEqual(['false', 'true', 'true']);
		expect(allByTestId('analytics-event-row').map((row) => row.querySelector('[data-testid="analytics-sample-badge"]') !== null)).toEqual([
			false,
			true,
			true
		]);
		expect(text(byTestId('analytics-card-total-value'))).toBe('0');
	});

	it('says nothing of samples when every event was read', async () => {
		render((message) => ({ ok: message.cmd === 'get_threat_stats' ? STATS : [event('a'), event('b')] }));
		await until(() => expect(allByTestId('analytics-event-row')).toHaveLength(2));
		expect(byTestId('analytics-sample-notice')).toBeNull();
		expect(allByTestId('analytics-sample-badge')).toHaveLength(0);
		expect(byTestId('analytics-emulated-note')).toBeNull();
	});

	it("says the events are the emulated host's records when they were read from it", async () => {
		render((message) => ({ ok: message.cmd === 'get_threat_stats' ? { ...STATS, emulated: true } : [event('a', { emulated: true })] }));
		await until(() => expect(allByTestId('analytics-event-row')).toHaveLength(1));
		expect(text(byTestId('analytics-emulated-note'))).toBe(
			"Emulated Windows host: these events are records of the emulated host's Security log; none of them happened on this computer"
		);
	});

	it('reloads both when the period changes and keeps the data when a reload fails', async () => {
		let failing = false;
		const shell = render((message) => {
			if (failing) return { err: 'down' };
			return { ok: message.cmd === 'get_threat_stats' ? STATS : [event('a')] };
		});
		await until(() => expect(allByTestId('analytics-event-row')).toHaveLength(1));
		const select = byTestId('analytics-period') as HTMLSelectElement;
		select.value = '7';
		// A browser fires both when a choice is made.
		select.dispatchEvent(new Event('input', { bubbles: true }));
		select.dispatchEvent(new Event('change', { bubbles: true }));
		await until(() => expect(shell.messages).toHaveLength(4));
		expect(payload(shell.messages[3])).toEqual({ cmd: 'get_threat_history', query: { days: 7, limit: 50 } });
		expect(shell.messages[2].cmd).toBe('get_threat_stats');

		await until(() => expect(byTestId('analytics-refresh')?.hasAttribute('disabled')).toBe(false));
		failing = true;
		const console_ = vi.spyOn(console, 'error').mockImplementation(() => {});
		byTestId('analytics-refresh')!.click();
		await until(() => expect(console_).toHaveBeenCalledWith('Failed to load analytics:', 'down'));
		await until(() => expect(byTestId('analytics-refresh')?.hasAttribute('disabled')).toBe(false));
		expect(allByTestId('analytics-event-row')).toHaveLength(1);
		expect(text(byTestId('analytics-card-total-value'))).toBe('3');
	});

	it('shows the empty card when the first load fails', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		render(() => ({ err: 'down' }));
		await until(() => expect(byTestId('analytics-empty')).not.toBeNull());
		expect(text(byTestId('analytics-empty'))).toContain('No analytics data available');
		expect(text(byTestId('analytics-empty'))).toContain('Start monitoring to collect threat data');
	});
});
