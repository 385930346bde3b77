import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '$lib/testing/fake-shell';
import type { BenchmarkComparison } from './api';
import { BenchmarkStore } from './store.svelte';

const comparison = (percentile: number): BenchmarkComparison => ({
	your_score: 79,
	average_score: 62,
	top_10_percent: 91,
	percentile,
	categories: [{ name: 'Firewall', your_value: 85, average_value: 70, status: 'above' }],
	sample_size: 2847
});

afterEach(() => removeFakeShell());

describe('the benchmark store', () => {
	it('loads the comparison once and names its tier', async () => {
		const shell = installFakeShell(() => ({ ok: comparison(78) }));
		const benchmark = new BenchmarkStore();
		expect(benchmark.loading).toBe(true);
		expect(benchmark.tier).toBeNull();
		await benchmark.load();
		expect(shell.commands()).toEqual(['get_benchmark_comparison']);
		expect(benchmark.loading).toBe(false);
		expect(benchmark.comparison).toEqual(comparison(78));
		expect(benchmark.tier).toEqual({ label: 'Above Average', tone: 'emerald' });
	});

	it('follows the comparison with the tier', () => {
		const benchmark = new BenchmarkStore();
		benchmark.comparison = comparison(95);
		expect(benchmark.tier?.label).toBe('Elite');
		benchmark.comparison = comparison(10);
		expect(benchmark.tier?.label).toBe('Needs Work');
	});

	it('ends loading without a comparison and with the console line when the command fails', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
		installFakeShell(() => ({ err: 'Database error: locked' }));
		const benchmark = new BenchmarkStore();
		await benchmark.load();
		expect(benchmark.loading).toBe(false);
		expect(benchmark.comparison).toBeNull();
		expect(benchmark.tier).toBeNull();
		expect(error).toHaveBeenCalledWith('Failed to load benchmark:', 'Database error: locked');
	});
});
