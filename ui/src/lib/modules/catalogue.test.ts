// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ModuleStatus } from '$lib/stores/api';
import { MODULE_CATALOGUE, SETTINGS_ENTRY, SIDEBAR_MODULES, isActive } from './catalogue';
import { MODULE_ICONS } from './icons';
import { statusDotClass, statusFor } from './status';

describe('module catalogue', () => {
	it('lists the 20 entries in order with their routes, categories and colours', () => {
		expect(MODULE_CATALOGUE.map((e) => [e.id, e.route, e.category, e.color])).toEqual([
			['dashboard', '/', 'system', 'cyber-blue'],
			['hardening-wizard', '/hardening-wizard', 'system', 'cyber-orange'],
			['benchmark', '/benchmark', 'monitoring', 'cyber-purple'],
			['flagship', '/flagship', 'system', 'neon-pink'],
			['scanner', '/scanner', 'protection', 'neon-green'],
			['firewall', '/firewall', 'protection', 'cyber-orange'],
			['encryption', '/encryption', 'tools', 'cyber-purple'],
			['vulnerability', '/vulnerability', 'monitoring', 'neon-yellow'],
			['network', '/network', 'monitoring', 'cyber-blue'],
			['vpn', '/vpn', 'protection', 'neon-green'],
			['agent', '/agent', 'ai', 'cyber-orange'],
			['investigation', '/investigation', 'ai', 'neon-pink'],
			['analytics', '/analytics', 'monitoring', 'neon-pink'],
			['management', '/management', 'system', 'cyber-blue'],
			['compliance', '/compliance', 'system', 'cyber-green'],
			['isolation', '/isolation', 'protection', 'cyber-orange'],
			['tamper-detection', '/tamper-detection', 'protection', 'cyber-red'],
			['security-hardening', '/security-hardening', 'protection', 'cyber-yellow'],
			['plugins', '/plugins', 'tools', 'cyber-purple'],
			['settings', '/settings', 'system', 'muted-foreground']
		]);
	});

	it('carries the names and descriptions shown to the user', () => {
		expect(MODULE_CATALOGUE.map((e) => e.name)).toEqual([
			'Dashboard', 'Hardening Wizard', 'Benchmark', 'Flagship', 'Malware Scanner', 'Firewall', 'Encryption',
			'Vulnerabilities', 'Network Monitor', 'VPN', 'Mistral Copilot', 'Investigation', 'Analytics', 'Management',
			'Compliance', 'Isolation', 'Tamper Detection', 'Security Hardening', 'Plugins', 'Settings'
		]);
		const byId = Object.fromEntries(MODULE_CATALOGUE.map((e) => [e.id, e.description]));
		expect(byId['hardening-wizard']).toBe('Guided 10-minute setup to harden your system');
		expect(byId.investigation).toBe('AI forensic dossier with Pixtral vision & voice briefing');
		expect(byId.compliance).toBe('GDPR, HIPAA, and regulatory compliance reporting');
		expect(byId.settings).toBe('Application settings and preferences');
		expect(MODULE_CATALOGUE.every((e) => e.description.length > 0 && !e.comingSoon)).toBe(true);
	});

	it('puts every entry but Settings in the module list and gives each an icon', () => {
		expect(SIDEBAR_MODULES).toHaveLength(19);
		expect(SIDEBAR_MODULES.some((e) => e.id === 'settings')).toBe(false);
		expect(SETTINGS_ENTRY.route).toBe('/settings');
		for (const entry of MODULE_CATALOGUE) expect(MODULE_ICONS[entry.id], entry.id).toBeDefined();
	});
});

describe('isActive', () => {
	it.each([
		['/', '/', true],
		['/', '/settings', false],
		['/', '/flagship/abc', false],
		['/flagship', '/flagship', true],
		['/flagship', '/flagship/abc', true],
		['/flagship', '/', false],
		['/settings', '/settings', true],
		['/settings', '/scanner', false],
		['/scanner', '/vulnerability', false],
		['/security-hardening', '/security-hardening', true],
		['/hardening-wizard', '/security-hardening', false]
	])('route %s on path %s is %s', (route, path, expected) => {
		expect(isActive(route, path)).toBe(expected);
	});
});

describe('status dots', () => {
	const statuses: ModuleStatus[] = [
		{ name: 'firewall', status: 'active', enabled: true, description: '', last_activity: null },
		{ name: 'scanner', status: 'scanning', enabled: true, description: '', last_activity: null },
		{ name: 'dashboard', status: 'error', enabled: true, description: '', last_activity: null }
	];

	it.each([
		['firewall', 'active'],
		['scanner', 'scanning'],
		['dashboard', null],
		['vpn', null]
	])('%s shows %s', (id, expected) => {
		expect(statusFor(id, statuses)).toBe(expected);
	});

	it('pulses only while scanning, which otherwise looks active', () => {
		expect(statusDotClass('scanning')).toContain('animate-pulse');
		expect(statusDotClass('scanning')).toContain(statusDotClass('active'));
		for (const s of ['active', 'inactive', 'warning', 'error'] as const) expect(statusDotClass(s)).not.toContain('animate-pulse');
		expect(new Set(['active', 'inactive', 'warning', 'error'].map((s) => statusDotClass(s as 'active'))).size).toBe(4);
	});
});
