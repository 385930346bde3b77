/** The benchmark page's state: its one request, and the tier the percentile falls in. */
import { getBenchmarkComparison, type BenchmarkComparison } from './api';
import { tierOf } from './format';

export class BenchmarkStore {
	comparison = $state.raw<BenchmarkComparison | null>(null);
	loading = $state(true);
	tier = $derived(this.comparison ? tierOf(this.comparison.percentile) : null);

	/** A failure leaves no comparison, which the page shows as a failed load. */
	async load(): Promise<void> {
		try {
			this.comparison = await getBenchmarkComparison();
		} catch (error) {
			console.error('Failed to load benchmark:', error);
			this.comparison = null;
		}
		this.loading = false;
	}
}
