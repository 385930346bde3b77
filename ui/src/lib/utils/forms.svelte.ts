/**
 * The state of a page's forms: the errors of the form last checked, shown under its fields, the
 * back end's refusal of a form in plain words, shown in that form, and which form is being sent.
 */
import { plainFailure } from './fields';

export type FieldErrors = Partial<Record<string, string>>;

export class FormChecks<F extends string> {
	errors = $state<{ form: F; fields: FieldErrors } | null>(null);
	refusal = $state<{ form: F; text: string } | null>(null);
	sending = $state<F | null>(null);

	/** The error shown under a field of `form`, if any. */
	fieldError(form: F, key: string): string | undefined {
		return this.errors?.form === form ? this.errors.fields[key] : undefined;
	}

	/** The refusal shown in `form`, if any. */
	refusalOf(form: F): string | undefined {
		return this.refusal?.form === form ? this.refusal.text : undefined;
	}

	/** Keeps the form's errors; true when there are none and it may be sent. */
	check(form: F, fields: FieldErrors): boolean {
		const clean = Object.keys(fields).length === 0;
		this.errors = clean ? null : { form, fields };
		this.refusal = null;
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
			this.refusal = { form, text: plainFailure(error) };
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
		if (this.errors?.form === form) this.errors = null;
		if (this.refusal?.form === form) this.refusal = null;
	}
}
