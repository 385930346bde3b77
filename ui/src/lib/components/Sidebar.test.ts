import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import type { ModuleStatus } from '$lib/stores/api';

const location = vi.hoisted(() => ({ path: '/' }));

vi.mock('$app/state', () => ({
	page: {
		get url() {
			return new URL(`http://127.0.0.1${location.path}`);
		}
	}
}));
vi.mock('$app/paths', () => ({ base: '', asset: (path: string) => path }));

const { default: Sidebar } = await import('./Sidebar.svelte');
const { moduleStatusStore } = await import('$lib/stores/moduleStatus');
const { installFakeShell, removeFakeShell } = await import('$lib/testing/fake-shell');

let component: ReturnType<typeof mount> | null = null;

function render(path = '/') {
	location.path = path;
	const target = document.createElement('div');
	document.body.appendChild(target);
	component = mount(Sidebar, { target });
	flushSync();
	return target;
}

const link = (root: HTMLElement, id: string) => root.querySelector<HTMLAnchorElement>(`[data-testid="sidebar-link-${id}"]`)!;

beforeEach(() => {
	document.body.innerHTML = '';
});

afterEach(() => {
	if (component) unmount(component);
	component = null;
	removeFakeShell();
});

describe('Sidebar', () => {
	it('shows the brand, the heading, 19 module links in order and Settings at the bottom', () => {
		const root = render();
		const ids = [...root.querySelectorAll('nav [data-testid^="sidebar-link-"]')].map((a) => a.getAttribute('data-testid'));
		expect(ids).toHaveLength(19);
		expect(ids[0]).toBe('sidebar-link-dashboard');
		expect(ids[18]).toBe('sidebar-link-plugins');
		expect(root.textContent).toContain('HALVORIX');
		expect(root.textContent).toContain('Security Modules');
		expect(root.textContent).toContain('Powered by');
		expect(root.textContent).toContain('Collapse');
		expect(link(root, 'settings').getAttribute('href')).toBe('/settings');
		expect(link(root, 'scanner').textContent).toContain('Malware Scanner');
	});

	it('collapses to 64 px with icon-only links named by their tooltips, and expands back', () => {
		const root = render();
		const aside = root.querySelector<HTMLElement>('[data-testid="sidebar"]')!;
		expect(aside.style.width).toBe('256px');
		expect(link(root, 'vpn').title).toBe('');

		root.querySelector<HTMLButtonElement>('[data-testid="collapse-button"]')!.click();
		flushSync();

		expect(aside.style.width).toBe('64px');
		for (const a of root.querySelectorAll<HTMLAnchorElement>('[data-testid^="sidebar-link-"]')) {
			expect(a.textContent!.trim()).toBe('');
			expect(a.title.length).toBeGreaterThan(0);
			expect(a.querySelector('svg')).not.toBeNull();
		}
		expect(link(root, 'agent').title).toBe('Mistral Copilot');
		expect(root.textContent).not.toContain('HALVORIX');
		expect(root.textContent).not.toContain('Security Modules');
		expect(root.textContent).not.toContain('Collapse');

		root.querySelector<HTMLButtonElement>('[data-testid="collapse-button"]')!.click();
		flushSync();
		expect(aside.style.width).toBe('256px');
		expect(link(root, 'agent').textContent).toContain('Mistral Copilot');
	});

	it.each([
		['/', ['dashboard']],
		['/flagship/alpha', ['flagship']],
		['/settings', ['settings']],
		['/nowhere', []]
	])('on %s highlights %j', (path, active) => {
		const root = render(path);
		const current = [...root.querySelectorAll('[aria-current="page"]')].map((a) => a.getAttribute('data-testid'));
		expect(current).toEqual(active.map((id) => `sidebar-link-${id}`));
	});

	it('shows a status dot for modules with a status record, never for the dashboard', async () => {
		const records: ModuleStatus[] = ['dashboard', 'firewall', 'scanner'].map((name, i) => ({
			name,
			status: (['active', 'warning', 'scanning'] as const)[i],
			enabled: true,
			description: '',
			last_activity: null
		}));
		installFakeShell(() => ({ ok: records }));
		await moduleStatusStore.fetch();
		const root = render();
		const dots = [...root.querySelectorAll<HTMLElement>('[data-testid^="status-dot-"]')].map((d) => [
			d.getAttribute('data-testid'),
			d.dataset.status,
			d.classList.contains('animate-pulse')
		]);
		expect(dots).toEqual([
			['status-dot-scanner', 'scanning', true],
			['status-dot-firewall', 'warning', false]
		]);
	});
});
