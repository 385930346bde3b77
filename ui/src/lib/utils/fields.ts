/**
 * Checks of a form's fields beside the text checks of `fieldChecks` (counts, a form's errors by
 * field), and the back end's refusals said in plain words.
 */

/** The largest number a count field takes (an unsigned 32-bit value). */
export const MAX_COUNT = 4_294_967_295;

/** The error of a whole-number count field (empty, negative, fractional or too large), or null. */
export function countError(label: string, value: number | string | null | undefined): string | null {
	if (value === null || value === undefined || String(value).trim() === '') return `${label}: required`;
	const n = Number(value);
	if (!Number.isInteger(n) || n < 0) return `${label}: a whole number from 0`;
	if (n > MAX_COUNT) return `${label}: at most ${MAX_COUNT.toLocaleString('en-US')}`;
	return null;
}

/** The errors of a form by field key; empty when every field may be sent. */
export function formErrors<K extends string>(checks: Record<K, string | null>): Partial<Record<K, string>> {
	const errors: Partial<Record<K, string>> = {};
	for (const key of Object.keys(checks) as K[]) {
		const error = checks[key];
		if (error) errors[key] = error;
	}
	return errors;
}

/**
 * A back end's failure as a user reads it. The dispatcher's own texts (an argument it could not
 * read, a command it does not have) name program internals, so they are said in words instead;
 * any other text is the module's own sentence and is shown as it is.
 */
export function plainFailure(error: unknown): string {
	const text = error instanceof Error ? error.message : String(error);
	const badArgument = /^invalid args `([^`]+)` for command `[^`]+`: (.*)$/s.exec(text);
	if (badArgument) return `The program did not accept the value given for "${spaced(badArgument[1])}"`;
	if (/^command \S+ not found$/.test(text)) return 'This action is not available in this version of Halvorix Suite';
	return text;
}

/** "affectedSubjects" → "affected subjects". */
const spaced = (key: string) => key.replace(/([a-z])([A-Z])/g, '$1 $2').toLowerCase();
