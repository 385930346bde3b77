// Rules over the interface's own source: what the pages may not depend on.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const SOURCE = join(import.meta.dirname, '..', 'src');

function sourceFiles(folder: string): string[] {
	return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
		const path = join(folder, entry.name);
		if (entry.isDirectory()) return sourceFiles(path);
		return /\.(svelte|ts)$/.test(entry.name) && !/\.test\.ts$/.test(entry.name) ? [path] : [];
	});
}

const files = sourceFiles(SOURCE).map((path) => ({ path: path.slice(SOURCE.length + 1), text: readFileSync(path, 'utf8') }));

function offenders(pattern: RegExp): string[] {
	return files.filter(({ text }) => pattern.test(text)).map(({ path }) => path);
}

describe('the interface source', () => {
	it.each([
		// The desktop web view may show none of the browser's own dialogs; the pages ask through theirs.
		['the browser dialogs', /window\.(confirm|prompt|alert)\s*\(/],
		// Without a colour-emoji font, which a Debian desktop may lack, an emoji is an empty box.
		['emoji', /\p{Emoji_Presentation}|\p{Extended_Pictographic}\uFE0F|\p{Regional_Indicator}/u],
		// One tab bar and one loading indicator: the shared Tabs and Spinner.
		['tab bars', /role="tablist"/],
		['spinners', /animate-spin/]
	])('has %s only in the shared components', (_what, pattern) => {
		const shared = new Set(['lib/components/Tabs.svelte', 'lib/components/Spinner.svelte']);
		expect(offenders(pattern).filter((path) => !shared.has(path))).toEqual([]);
	});
});
