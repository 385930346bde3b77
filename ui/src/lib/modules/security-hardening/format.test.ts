import { describe, expect, it } from 'vitest';
import type { ProtectedRegion } from './api';
import CircleQuestionMark from '@lucide/svelte/icons/circle-question-mark';
import MemoryStick from '@lucide/svelte/icons/memory-stick';
import ScrollText from '@lucide/svelte/icons/scroll-text';
import Timer from '@lucide/svelte/icons/timer';
import { cooldownText, detailsText, eventIcon, regionProtectionText, severityTone } from './format';

describe('the security-hardening page writes', () => {
	it.each([
		['MemoryViolation', MemoryStick],
		['LogTampering', ScrollText],
		['RateLimitExceeded', Timer],
		['Other', CircleQuestionMark]
	])('the icon of %s', (type, icon) => expect(eventIcon(type)).toBe(icon));

	it.each([
		['Low', 'green'],
		['Medium', 'yellow'],
		['High', 'orange'],
		['Critical', 'red'],
		['Info', 'grey']
	])('the %s badge in %s', (severity, tone) => expect(severityTone(severity)).toBe(tone));

	it.each([
		[{}, null],
		[null, null],
		[{ a: 1 }, '{\n  "a": 1\n}']
	])('details %j as %j', (details, text) => expect(detailsText(details)).toBe(text));

	it.each([
		[300, '5 min'],
		[90, '90 s']
	])('a cooldown of %i s as %s', (seconds, text) => expect(cooldownText(seconds)).toBe(text));

	it('a region by its access', () => {
		const region = { protection: { read: true, write: true, execute: false, guard: true } } as ProtectedRegion;
		expect(regionProtectionText(region)).toBe('R/W, No Exec, Guard');
	});
});
