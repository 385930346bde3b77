/** The benchmark page's one request. */
import { getBenchmarkComparison } from '$lib/modules/benchmark/api';
import type { BenchmarkComparison } from '$lib/modules/benchmark/api';

export async function loadBenchmark(): Promise<BenchmarkComparison | null> {
	try {
		return await getBenchmarkComparison();
	} catch (error) {
		console.error('Failed to load benchmark:', error);
		return null;
	}
}
