/** The benchmark's one command and its record. */
import { callCommand } from '$lib/api/channel';

export interface BenchmarkCategory {
	name: string;
	your_value: number;
	average_value: number;
	status: 'above' | 'below';
}

export interface BenchmarkComparison {
	your_score: number;
	average_score: number;
	top_10_percent: number;
	percentile: number;
	categories: BenchmarkCategory[];
	sample_size: number;
}

export const getBenchmarkComparison = () => callCommand<BenchmarkComparison>('get_benchmark_comparison');
