import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import type { ChannelMessage } from '$lib/api/channel';
import type { SecurityScore } from '$lib/stores/api';

vi.mock('$app/paths', () => ({ base: '', asset: (path: string) => path }));
vi.mock('$app/navigation', () => ({ goto: vi.fn() }));

const { default: Dashboard } = await import('../../src/routes/+page.svelte');
const { securityScoreStore } = await import('$lib/stores/securityScore');
const { moduleStatusStore } = await import('$lib/stores/moduleStatus');
const { clearCache } = await import('$lib/stores/cache');
const { installFakeShell, removeFakeShell } = await import('$lib/testing/fake-shell');

const SCORE: SecurityScore = {
	score: 79,
	grade: 'B',
	breakdown: { firewall: 85, antivirus: 90, encryption: 75, updates: 85, vulnerabilities: 60 },
	improvements: []
};

let component: ReturnType<typeof mount> | null = null;
let root: HTMLElement;
let answerSystemInfo: (() => void) | null = null;
/** Whether the back end's real-time monitor runs; start_real_time_monitoring switches it on. */
let monitoring = false;

function backEnd(message: ChannelMessage) {
	const reply = (value: unknown) => (window as unknown as Record<string, (v: unknown) => void>)[`_${message.callback}`](value);
	if (message.cmd === 'get_system_info') {
		answerSystemInfo = () => reply({ os_name: 'windows', os_version: 'Windows 11 (22631)', hostname: 'desk-7', cpu_cores: 8 });
		return undefined;
	}
	if (message.cmd === 'get_monitoring_status')
		return { ok: { is_active: monitoring, last_check: '2025-01-01 00:00:00', total_events: 0, alerts_today: 0 } };
	if (message.cmd === 'start_real_time_monitoring') return { ok: !monitoring && (monitoring = true) };
	if (message.cmd === 'get_security_score') return { ok: SCORE };
	if (message.cmd === 'get_module_status')
		return { ok: [{ name: 'scanner', status: 'active', enabled: true, description: '', last_activity: null }] };
	if (message.cmd.startsWith('get_')) return { ok: [] };
	return { err: `command ${message.cmd} not found` };
}

const byTestId = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);

beforeEach(async () => {
	clearCache();
	monitoring = false;
	installFakeShell(backEnd);
	await securityScoreStore.fetch();
	await moduleStatusStore.fetch();
	root = document.createElement('div');
	document.body.appendChild(root);
	component = mount(Dashboard, { target: root });
	flushSync();
});

afterEach(() => {
	if (component) unmount(component);
	component = null;
	answerSystemInfo = null;
	removeFakeShell();
	document.body.innerHTML = '';
});

describe('dashboard page', () => {
	it('shows the score placeholder until the system information answers, then the ring and the host', async () => {
		expect(byTestId('score-placeholder')).not.toBeNull();
		expect(byTestId('score-ring')).toBeNull();
		expect(byTestId('system-strip')).toBeNull();

		answerSystemInfo!();
		await vi.waitFor(() => expect(byTestId('score-ring')).not.toBeNull());
		expect(byTestId('score-value')!.textContent).toBe('79');
		expect(byTestId('score-value')!.style.getPropertyValue('--ring-colour')).toBe('#eab308');
		expect(byTestId('score-grade')!.textContent).toBe('B');
		expect(byTestId('system-host')!.textContent).toBe('desk-7');
		expect(byTestId('system-strip')!.textContent).toContain('Cores: 8');
	});

	it('shows the module cards with their links, a missing record as Inactive and Off', async () => {
		await tick();
		const scanner = byTestId('module-card-scanner') as HTMLAnchorElement;
		expect(scanner.getAttribute('href')).toBe('/scanner');
		expect(byTestId('module-status-scanner')!.textContent!.trim()).toBe('Active');
		expect(byTestId('module-value-scanner')!.textContent).toBe('On');
		expect(byTestId('module-status-network')!.textContent!.trim()).toBe('Inactive');
		expect(byTestId('module-value-network')!.textContent).toBe('Off');
	});

	it('sets its document title', async () => {
		await tick();
		expect(document.title).toBe('Dashboard - Halvorix Suite');
	});

	it('keeps the briefing button usable without a key and shows the back end failure', async () => {
		answerSystemInfo!();
		await vi.waitFor(() => expect(byTestId('briefing-key-hint')).not.toBeNull());
		vi.spyOn(console, 'error').mockImplementation(() => {});
		byTestId('briefing-brief-me')!.click();
		await vi.waitFor(() =>
			expect(byTestId('briefing-error')?.textContent?.trim()).toBe('command generate_halvo_briefing not found')
		);
		expect(byTestId('briefing-key-hint')).toBeNull();
	});

	it.each([
		[true, 'Protection Active', 'on'],
		[false, 'Real-time protection off', 'off']
	])('with the monitor running=%s says %j in the system strip', async (running, label, state) => {
		monitoring = running;
		answerSystemInfo!();
		await vi.waitFor(() => expect(byTestId('protection-badge')?.dataset.state).toBe(state));
		expect(byTestId('system-strip')!.contains(byTestId('protection-badge'))).toBe(true);
		expect(byTestId('protection-label')!.textContent).toBe(label);
		expect(byTestId('protection-turn-on') !== null).toBe(!running);
	});

	it('"Turn on" starts the monitor, and the badge says so only once the back end does', async () => {
		const shell = installFakeShell(backEnd);
		answerSystemInfo!();
		await vi.waitFor(() => expect(byTestId('protection-badge')?.dataset.state).toBe('off'));
		expect(byTestId('system-strip')!.textContent).not.toContain('Protection Active');
		byTestId('protection-turn-on')!.click();
		await vi.waitFor(() => expect(byTestId('protection-label')!.textContent).toBe('Protection Active'));
		// The badge's own read when it appeared, then the start and the read after it.
		expect(shell.commands().filter((cmd) => cmd.includes('monitoring'))).toEqual([
			'get_monitoring_status',
			'start_real_time_monitoring',
			'get_monitoring_status'
		]);
		expect(byTestId('protection-turn-on')).toBeNull();
	});

	it('"Refresh" reads the protection status again', async () => {
		answerSystemInfo!();
		await vi.waitFor(() => expect(byTestId('protection-badge')?.dataset.state).toBe('off'));
		monitoring = true;
		byTestId('dashboard-refresh')!.click();
		await vi.waitFor(() => expect(byTestId('protection-badge')!.dataset.state).toBe('on'));
		expect(byTestId('protection-label')!.textContent).toBe('Protection Active');
	});
});
