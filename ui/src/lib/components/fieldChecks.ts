/** The back end's bounds on what a form sends: short texts and names, and long texts. */
export const SHORT_TEXT_LIMIT = 4096;
export const LONG_TEXT_LIMIT = 65536;

const count = new Intl.NumberFormat('en-US');

/**
 * What is wrong with one field's value, in the user's words, or null. Lengths count UTF-8 bytes, as
 * the back end does, so a form never sends what the back end would refuse.
 */
export function fieldError(label: string, value: string, { required = false, limit = SHORT_TEXT_LIMIT } = {}): string | null {
	if (required && value.trim() === '') return `${label}: required`;
	if (new TextEncoder().encode(value).length > limit) return `${label}: at most ${count.format(limit)} characters`;
	return null;
}
