/** A source of numbers in [0, 1): Math.random in the page, a scripted list in the tests. */
export type Random = () => number;

/** A whole number from `low` to `high`, both included. */
export function randomInt(random: Random, low: number, high: number): number {
	return low + Math.floor(random() * (high - low + 1));
}

/** true with probability `chance`. */
export function roll(random: Random, chance: number): boolean {
	return random() < chance;
}

/** One element, each equally likely. */
export function pickOne<T>(random: Random, list: readonly T[]): T {
	return list[Math.min(list.length - 1, Math.floor(random() * list.length))];
}
