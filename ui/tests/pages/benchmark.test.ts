import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import type { BenchmarkComparison } from '$lib/modules/benchmark/api';
import { installFakeShell, removeFakeShell, type Reply } from '$lib/testing/fake-shell';
import Benchmark from '../../src/routes/benchmark/+page.svelte';

const COMPARISON: BenchmarkComparison = {
	your_score: 79,
	average_score: 62,
	top_10_percent: 91,
	percentile: 78,
	categories: [
		{ name: 'Firewall', your_value: 85, average_value: 70, status: 'above' },
		{ name: 'Encryption', your_value: 40, average_value: 55, status: 'below' }
	],
	sample_size: 2847
};

let component: ReturnType<typeof mount> | null = null;
let root: HTMLElement;

async function render(reply: Reply) {
	installFakeShell(() => reply);
	root = document.createElement('div');
	document.body.appendChild(root);
	component = mount(Benchmark, { target: root });
	flushSync();
	expect(byTestId('benchmark-loading')).not.toBeNull();
	await vi.waitFor(() => expect(byTestId('benchmark-loading')).toBeNull());
}

const byTestId = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const text = (id: string) => byTestId(id)?.textContent?.replace(/\s+/g, ' ').trim();

beforeEach(() => (document.body.innerHTML = ''));
afterEach(() => {
	if (component) unmount(component);
	component = null;
	removeFakeShell();
});

describe('benchmark page', () => {
	it('shows the scores, the tier, the distribution and one row per category', async () => {
		await render({ ok: COMPARISON });
		expect(text('your-score-value')).toBe('79');
		expect(text('percentile-value')).toBe('78th');
		expect(text('percentile-tier')).toBe('Above Average');
		expect(byTestId('distribution-fill')!.style.width).toBe('79%');
		expect(text('category-Firewall')).toContain('+15 pts');
		expect(text('category-Encryption')).toContain('-15 pts');
		expect(byTestId('benchmark-failed')).toBeNull();
	});

	it('calls its figures built-in reference values and claims no data from other installations', async () => {
		await render({ ok: COMPARISON });
		expect(text('benchmark-subtitle')).toBe('Compared with built-in reference values');
		expect(text('sample-size')).toBe('Reference values built into Halvorix Suite; no data is collected from other installations');
		expect(text('average-score')).toBe('Reference Average 62');
		expect(text('score-distribution')).toContain('Reference avg (62)');
		expect(text('score-distribution')).toContain('Reference top 10% (91)');
		expect(text('category-Firewall')).toContain('Reference: 70%');
		expect(text('benchmark-page')).not.toMatch(/anonymi[sz]ed|deployments|Community|2,847/);
	});

	it.each([
		[82, '82nd'],
		[71, '71st'],
		[3, '3rd'],
		[11, '11th'],
		[100, '100th']
	])('writes the percentile %i as %s', async (percentile, shown) => {
		await render({ ok: { ...COMPARISON, percentile } });
		expect(text('percentile-value')).toBe(shown);
	});

	it('says the load failed when the command fails', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		await render({ err: 'command get_benchmark_comparison not found' });
		expect(text('benchmark-failed')).toBe('Failed to load benchmark data. Try again later.');
		expect(byTestId('your-score')).toBeNull();
	});
});
