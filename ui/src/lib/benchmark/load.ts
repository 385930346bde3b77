/** The benchmark page's one request. */
import { getBenchmarkComparison } from '$lib/api/commands';
import type { BenchmarkComparison } from '$lib/api/types';

export async function loadBenchmark(): Promise<BenchmarkComparison | null> {
	try {
		return await getBenchmarkComparison();
	} catch (error) {
		console.error('Failed to load benchmark:', error);
		return null;
	}
}
