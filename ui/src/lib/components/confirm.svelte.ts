/**
 * An in-page question with two answers, shown by `ConfirmDialog`. The desktop web view may show no
 * `window.confirm`, so the pages ask through this instead.
 */

export interface ConfirmOptions {
	title: string;
	message?: string;
	confirmLabel: string;
	cancelLabel?: string;
}

export class Confirmation {
	/** The question shown now, or null while none is asked. */
	pending = $state.raw<ConfirmOptions | null>(null);

	#resolve: ((confirmed: boolean) => void) | null = null;

	/** Shows the question and answers true for its confirm button, false for anything else. */
	ask(options: ConfirmOptions): Promise<boolean> {
		// A question asked over another one cancels the older one.
		this.#settle(false);
		this.pending = options;
		return new Promise((resolve) => {
			this.#resolve = resolve;
		});
	}

	answer(confirmed: boolean): void {
		this.#settle(confirmed);
	}

	#settle(confirmed: boolean): void {
		const resolve = this.#resolve;
		this.#resolve = null;
		this.pending = null;
		resolve?.(confirmed);
	}
}
