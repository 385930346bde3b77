/** How the pages write a count with its noun, and a rank. */

/** The regular English plural: "threat" → "threats", "process" → "processes", "entry" → "entries". */
export function pluralOf(noun: string): string {
	if (/[^aeiou]y$/i.test(noun)) return `${noun.slice(0, -1)}ies`;
	if (/(?:s|x|z|ch|sh)$/i.test(noun)) return `${noun}es`;
	return `${noun}s`;
}

/** The form of the noun that goes with `count`: the singular for one (or minus one), else the plural. */
export function nounFor(count: number, noun: string, plural: string = pluralOf(noun)): string {
	return Math.abs(count) === 1 ? noun : plural;
}

/** "1 threat", "0 threats", "1,200 files": the count in the user's number format, then its noun. */
export function countLabel(count: number, noun: string, plural?: string): string {
	return `${count.toLocaleString()} ${nounFor(count, noun, plural)}`;
}

const ORDINAL_SUFFIXES = ['th', 'st', 'nd', 'rd'];

/** "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "101st", "111th": a whole number as a rank. */
export function ordinal(n: number): string {
	const whole = Math.abs(Math.trunc(n));
	const lastTwo = whole % 100;
	const suffix = lastTwo >= 11 && lastTwo <= 13 ? 'th' : (ORDINAL_SUFFIXES[whole % 10] ?? 'th');
	return `${Math.trunc(n).toLocaleString()}${suffix}`;
}

/**
 * A text from outside (a file name, a record field) set apart for direction inside a sentence of
 * plain text, as `<bdi>` does in markup: a right-to-left override in it no longer reverses the rest
 * of the sentence.
 */
export function isolated(text: string): string {
	return `\u2068${text}\u2069`;
}
