// Text that appears one character at a time.

export interface Typewriter {
	text: string;
	shown: number;
	/** Seconds per character. */
	pace: number;
	elapsed: number;
}

export function typewriter(text: string, pace: number): Typewriter {
	return { text, shown: 0, pace, elapsed: 0 };
}

/** Advances by `dt` seconds; answers how many characters appeared. */
export function advanceText(writer: Typewriter, dt: number): number {
	if (isComplete(writer)) return 0;
	writer.elapsed += dt;
	// A whole number of characters per elapsed pace, however long the frame.
	const due = Math.min(writer.text.length, Math.floor(writer.elapsed / writer.pace + 1e-9));
	const appeared = due - writer.shown;
	writer.shown = due;
	return appeared;
}

export function isComplete(writer: Typewriter): boolean {
	return writer.shown >= writer.text.length;
}

export function finishText(writer: Typewriter): void {
	writer.shown = writer.text.length;
}

export function visibleText(writer: Typewriter): string {
	return writer.text.slice(0, writer.shown);
}
