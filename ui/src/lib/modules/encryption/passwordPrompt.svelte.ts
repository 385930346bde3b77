/**
 * The questions for passwords, asked in the page with masked fields instead of the browser's
 * prompt(), which shows what is typed. One question at a time; its fields are emptied whenever it
 * closes, so no password stays in the page's state.
 */

export interface PasswordQuestion {
	/** One masked field per label, in order. */
	labels: string[];
	/** Text of the confirming button. */
	action: string;
}

export class PasswordPrompt {
	question = $state<PasswordQuestion | null>(null);
	values = $state<string[]>([]);

	#answer: ((values: string[] | null) => void) | null = null;

	/** The fields' values when confirmed, null when cancelled (or replaced by another question). */
	ask(labels: string[], action = 'OK'): Promise<string[] | null> {
		this.#close(null);
		this.question = { labels, action };
		this.values = labels.map(() => '');
		return new Promise((resolve) => {
			this.#answer = resolve;
		});
	}

	/** An empty first field answers nothing, as an empty answer to prompt() would. */
	get canSubmit(): boolean {
		return this.question !== null && (this.values[0] ?? '') !== '';
	}

	submit(): void {
		if (!this.canSubmit) return;
		this.#close([...this.values]);
	}

	cancel(): void {
		this.#close(null);
	}

	#close(values: string[] | null): void {
		const answer = this.#answer;
		this.#answer = null;
		this.question = null;
		this.values = [];
		answer?.(values);
	}
}
