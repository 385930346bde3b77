// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Plugin } from './api';
import { cardPermissions, permissionLabel, pluginCounts, responseText, statusLabel, webHomepage } from './view';

const plugin = (enabled: boolean) => ({ enabled }) as Plugin;

describe('plugin wording', () => {
	it.each([
		['file_system_read', 'File System Read'],
		['network_access', 'Network Access'],
		['admin_privileges', 'Admin Privileges']
	])('shows %s as %s', (permission, label) => {
		expect(permissionLabel(permission)).toBe(label);
	});

	it.each([
		['active', 'Active'],
		['inactive', 'Inactive'],
		['error', 'Error'],
		['updating', 'updating']
	])('labels the status %s as %s', (status, label) => {
		expect(statusLabel(status)).toBe(label);
	});

	it('shows three permissions on a card and counts the rest', () => {
		expect(cardPermissions(['a', 'b', 'c', 'd', 'e'])).toEqual({ shown: ['a', 'b', 'c'], more: 2 });
		expect(cardPermissions(['a'])).toEqual({ shown: ['a'], more: 0 });
	});

	it('counts installed, active and inactive plugins', () => {
		expect(pluginCounts([plugin(true), plugin(false), plugin(false)])).toEqual({ installed: 3, active: 1, inactive: 2 });
	});

	it('rounds the response time to whole milliseconds', () => {
		expect(responseText(45.20000076293945)).toBe('45ms');
		expect(responseText(0)).toBe('0ms');
	});
});

describe('homepage links', () => {
	it.each([
		['https://www.virustotal.com/', 'https://www.virustotal.com/'],
		['http://example.org/a?b=1', 'http://example.org/a?b=1'],
		['HTTPS://Example.org', 'https://example.org/']
	])('link %s', (homepage, target) => {
		expect(webHomepage(homepage)).toBe(target);
	});

	it.each([
		null,
		'',
		'javascript:alert(1)',
		' javascript:alert(1)',
		'JaVaScRiPt:alert(1)',
		'data:text/html,<script>alert(1)</script>',
		'mailto:someone@example.org',
		'file:///etc/passwd',
		'www.example.org',
		'/relative/page',
		'http://',
		'https:/'
	])('give no link for %s', (homepage) => {
		expect(webHomepage(homepage)).toBeNull();
	});
});
