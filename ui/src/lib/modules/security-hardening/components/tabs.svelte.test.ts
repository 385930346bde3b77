import { afterEach, describe, expect, it } from 'vitest';
import type { Component } from 'svelte';
import { mountForTest, unmountForTest, type Mounted } from '$lib/testing/mounted';
import type { HardeningDashboard, SecureLoggingStatus } from '../api';
import { ADD_REGION_UNAVAILABLE, SecurityHardeningStore, type HardeningPageUi } from '../store.svelte';
import DashboardTab from './DashboardTab.svelte';
import EventsTab from './EventsTab.svelte';
import LoggingTab from './LoggingTab.svelte';
import MemoryTab from './MemoryTab.svelte';

const READ_AT = new Date('2026-03-01T09:30:15Z');

const DASHBOARD: HardeningDashboard = {
	memory_protection: { enabled: true, regions_monitored: 0, violations_today: 0, canary_enabled: true, aslr_enabled: true },
	secure_logging: { enabled: true, encryption_enabled: true, tamper_detection: true, total_entries: 3, retention_days: 90 },
	rate_limiting: { enabled: true, global_rpm: 1000, active_counters: 1, blocked_requests: 0, blocks_today: 0 },
	security_events: { total_events: 0, critical_events: 0, recent_high_severity: 0 },
	// The back end's store creation time and its zeros: nothing measures these.
	performance: { average_response_time: 0, memory_usage_mb: 0, last_updated: '2026-03-01T08:00:00+00:00' }
};

const LOGGING: SecureLoggingStatus = {
	enabled: true,
	log_encryption: true,
	tamper_detection: true,
	remote_logging: false,
	log_retention_days: 90,
	sensitive_data_masking: true,
	audit_trail: [],
	log_integrity_hash: ''
};

const ui: HardeningPageUi = { tell: async () => {}, saveDialog: async () => null, writeTextFile: async () => {}, now: () => READ_AT };

/** A right-to-left override, written by its number so that the source reads as it runs. */
const RLO = String.fromCodePoint(0x202e);

let byTestId: Mounted['byTestId'];
let root: HTMLElement;

function render(tab: Component<{ store: SecurityHardeningStore }>, change: (store: SecurityHardeningStore) => void = () => {}) {
	const store = new SecurityHardeningStore(ui);
	store.dashboard = DASHBOARD;
	store.logging = LOGGING;
	store.readAt = READ_AT;
	change(store);
	({ byTestId, root } = mountForTest(tab, { store }));
}

/** Pictographs that need a colour-emoji font to draw. */
const EMOJI = /\p{Extended_Pictographic}/u;

afterEach(unmountForTest);

describe('the security-hardening tabs', () => {
	it('show no measurement where nothing measures, and when the figures were read', () => {
		render(DashboardTab);
		expect(byTestId('memory-usage')!.textContent).toBe('Not measured');
		expect(byTestId('average-response-time')!.textContent).toBe('Not measured');
		expect(byTestId('last-updated')!.textContent).toBe(READ_AT.toLocaleTimeString());
		expect(byTestId('performance-metrics')!.textContent).not.toContain('0 MB');
		expect(byTestId('memory-status')!.textContent).toContain('Enabled (configured)');
	});

	it('label the log settings nothing applies as configuration', () => {
		render(LoggingTab);
		expect(byTestId('log-encryption')!.textContent).toContain('On (configured)');
		expect(byTestId('retention-period')!.textContent).toBe('90 days (configured)');
		expect(byTestId('log-kept-in-memory')!.textContent).toContain('a restart empties it');
	});

	it('shows each module as On or Off in words, with no emoji', () => {
		render(DashboardTab);
		expect(byTestId('hardening-card-memory')!.textContent).toContain('On');
		expect(root.textContent).not.toMatch(EMOJI);
	});

	it('offers Add Memory Region disabled, with the reason as its title', () => {
		render(MemoryTab);
		const add = byTestId('add-memory-region') as HTMLButtonElement;
		expect([add.disabled, add.title]).toEqual([true, ADD_REGION_UNAVAILABLE]);
	});

	it('keeps a right-to-left override in an event inside its own isolate, and draws its icon', () => {
		render(EventsTab, (store) => {
			store.events = [
				{ id: 'e1', timestamp: '2026-03-01T09:00:00Z', event_type: 'MemoryViolation', severity: 'High', description: `${RLO}evil`, source: 'x', details: {} }
			];
		});
		const description = byTestId('event-description')!;
		expect(description.firstElementChild!.tagName).toBe('BDI');
		expect(description.firstElementChild!.textContent).toBe(`${RLO}evil`);
		expect(byTestId('security-event')!.querySelector('svg')).not.toBeNull();
		expect(root.textContent).not.toMatch(EMOJI);
	});
});
