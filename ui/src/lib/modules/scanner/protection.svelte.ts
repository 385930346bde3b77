/**
 * `protectionStatus`: whether real-time protection runs, as `get_monitoring_status` answers it,
 * shared by the badges of the dashboard and the scanner page. It claims protection only on an
 * answer that says so: until the first answer it is "checking", and a failed read is "off".
 */
import { getMonitoringStatus, startRealTimeMonitoring } from './api';

/** The badges read the status again at this pace while they are shown (as the side cards do). */
export const PROTECTION_REFRESH_MS = 30_000;

export type ProtectionState = 'checking' | 'on' | 'off';

/** "on" only for an answer whose is_active is true; anything else, or nothing, is "off". */
export function protectionState(status: unknown): 'on' | 'off' {
	return typeof status === 'object' && status !== null && (status as { is_active?: unknown }).is_active === true
		? 'on'
		: 'off';
}

export interface ProtectionView {
	label: string;
	/** Whether the "Turn on" button is offered. */
	canTurnOn: boolean;
}

/** What a badge says: the page's own words while protection runs, "off" with a button otherwise. */
export function protectionView(state: ProtectionState, activeLabel: string): ProtectionView {
	if (state === 'on') return { label: activeLabel, canTurnOn: false };
	if (state === 'checking') return { label: 'Checking real-time protection…', canTurnOn: false };
	return { label: 'Real-time protection off', canTurnOn: true };
}

export class ProtectionStatus {
	state = $state<ProtectionState>('checking');
	/** While "Turn on" waits for the back end. */
	turningOn = $state(false);
	/** Why the last "Turn on" failed, until the next one. */
	error = $state<string | null>(null);

	// Only the newest read may set the state, so a slow older answer cannot undo a newer one.
	#reads = 0;

	async refresh(): Promise<void> {
		const mine = ++this.#reads;
		let next: 'on' | 'off';
		try {
			next = protectionState(await getMonitoringStatus());
		} catch (error) {
			console.error('Failed to read the real-time protection status:', error);
			next = 'off';
		}
		if (mine !== this.#reads) return;
		this.state = next;
		if (next === 'on') this.error = null;
	}

	/** Starts the monitor, then reads the status again: the badge shows what the back end says, not what was asked. */
	async turnOn(): Promise<void> {
		if (this.turningOn) return;
		this.turningOn = true;
		this.error = null;
		try {
			await startRealTimeMonitoring();
		} catch (error) {
			this.error = `Could not turn on real-time protection: ${String(error)}`;
		}
		try {
			await this.refresh();
		} finally {
			this.turningOn = false;
		}
	}

	/** Reads now and every PROTECTION_REFRESH_MS, until the function it answers is called. */
	watch(): () => void {
		void this.refresh();
		const timer = setInterval(() => void this.refresh(), PROTECTION_REFRESH_MS);
		return () => clearInterval(timer);
	}
}

/** One per web view, so that a page shown again starts from the last status known. */
export const protectionStatus = new ProtectionStatus();
