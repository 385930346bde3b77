/**
 * The checks a form makes before it sends: the back end refuses a name or short text beyond 4,096
 * bytes of UTF-8 and a description beyond 65,536, and its refusal names the argument, not the field.
 */

export const SHORT_TEXT_MAX = 4096;
export const LONG_TEXT_MAX = 65536;

const encoder = new TextEncoder();

export interface TextRule {
	required?: boolean;
	/** In UTF-8 bytes, as the back end counts. */
	max?: number;
}

/** What is wrong with `value` in the words the field shows under it, or null when it can go. */
export function textProblem(label: string, value: string, { required = false, max = SHORT_TEXT_MAX }: TextRule = {}): string | null {
	if (required && value.trim() === '') return `${label}: required`;
	const bytes = encoder.encode(value).length;
	if (bytes <= max) return null;
	const limit = max.toLocaleString('en-US');
	// Outside ASCII a letter takes more than one byte, so "characters" would promise too much.
	return bytes === value.length
		? `${label}: at most ${limit} characters`
		: `${label}: at most ${limit} bytes (a letter outside A to Z takes 2 to 4)`;
}
