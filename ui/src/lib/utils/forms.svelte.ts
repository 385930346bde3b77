/**
 * The state of a page's forms: each form's errors, shown under its fields, the back end's refusal
 * of a form in plain words, shown in that form, and which form is being sent. Forms open side by
 * side keep their own errors: checking one leaves what another shows.
 */
import { plainFailure } from './fields';

export type FieldErrors = Partial<Record<string, string>>;

export class FormChecks<F extends string> {
	errors = $state<Partial<Record<F, FieldErrors>>>({});
	refusals = $state<Partial<Record<F, string>>>({});
	sending = $state<F | null>(null);

	/** The error shown under a field of `form`, if any. */
	fieldError(form: F, key: string): string | undefined {
		return this.errors[form]?.[key];
	}

	/** The refusal shown in `form`, if any. */
	refusalOf(form: F): string | undefined {
		return this.refusals[form];
	}

	/** Keeps the form's errors; true when there are none and it may be sent. */
	check(form: F, fields: FieldErrors): boolean {
		const clean = Object.keys(fields).length === 0;
		if (clean) delete this.errors[form];
		else this.errors[form] = fields;
		delete this.refusals[form];
		return clean;
	}

	/** Sends a checked form; true when the back end took it, else its refusal is kept for the form. */
	async send(form: F, consoleText: string, call: () => Promise<unknown>): Promise<boolean> {
		this.sending = form;
		try {
			await call();
			return true;
		} catch (error) {
			console.error(consoleText, error);
			this.refusals[form] = plainFailure(error);
			return false;
		} finally {
			this.sending = null;
		}
	}

	/** Checks the form and, when nothing is wrong, sends it; true when the back end took it. */
	async submit(form: F, fields: FieldErrors, consoleText: string, call: () => Promise<unknown>): Promise<boolean> {
		return this.check(form, fields) && (await this.send(form, consoleText, call));
	}

	/** Forgets what was shown in `form`, as when it is closed or opened again. */
	clear(form: F) {
		delete this.errors[form];
		delete this.refusals[form];
	}
}
