/**
 * An in-page question with two answers, shown by `ConfirmDialog`. The desktop web view may show no
 * `window.confirm` or `window.prompt`, so the pages ask through this instead; a question with a
 * `field` also takes a line of text.
 */

export interface ConfirmOptions {
	title: string;
	message?: string;
	confirmLabel: string;
	cancelLabel?: string;
	/** The label of a text field to fill in, for a question asked with `askText`. */
	field?: string;
}

export class Confirmation {
	/** The question shown now, or null while none is asked. */
	pending = $state.raw<ConfirmOptions | null>(null);

	/** What is typed in the field of the question shown now. */
	text = $state('');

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

	/** Shows the question with its text field; the text when confirmed, null for anything else. */
	async askText(options: ConfirmOptions & { field: string }): Promise<string | null> {
		const asked = this.ask(options);
		this.text = '';
		return (await asked) ? this.text : null;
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
