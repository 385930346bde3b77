import { describe, expect, it } from 'vitest';
import type { ProtectedRegion } from './api';
import { cooldownText, detailsText, eventIcon, regionProtectionText, severityClass } from './format';

describe('the security-hardening page writes', () => {
	it.each([
		['MemoryViolation', '🧠'],
		['LogTampering', '📝'],
		['RateLimitExceeded', '⏱️'],
		['Other', '❓']
	])('the icon of %s', (type, icon) => expect(eventIcon(type)).toBe(icon));

	it.each([
		['Low', 'green'],
		['Medium', 'yellow'],
		['High', 'orange'],
		['Critical', 'red'],
		['Info', 'gray']
	])('the %s badge in %s', (severity, colour) => expect(severityClass(severity)).toContain(colour));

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
