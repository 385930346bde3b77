/** The benchmark page's one request. */
import { getBenchmarkComparison, type BenchmarkComparison } from './api';

export async function loadBenchmark(): Promise<BenchmarkComparison | null> {
	try {
		return await getBenchmarkComparison();
	} catch (error) {
		console.error('Failed to load benchmark:', error);
		return null;
	}
}
