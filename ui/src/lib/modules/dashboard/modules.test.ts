// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ModuleState, ModuleStatus } from '$lib/stores/api';
import { DASHBOARD_MODULES, moduleCardState } from './modules';

function record(name: string, status: ModuleState, enabled: boolean): ModuleStatus {
	return { name, status, enabled, description: '', last_activity: null };
}

describe('dashboard module cards', () => {
	it('lists the four cards in order with their routes', () => {
		expect(DASHBOARD_MODULES.map((m) => [m.title, m.name, m.route])).toEqual([
			['Malware Scanner', 'scanner', '/scanner'],
			['Firewall', 'firewall', '/firewall'],
			['Encryption', 'encryption', '/encryption'],
			['Network Monitor', 'network', '/network']
		]);
	});

	const statuses = [
		record('scanner', 'active', true),
		record('firewall', 'inactive', false),
		record('encryption', 'warning', true),
		record('vulnerability', 'active', true)
	];

	it.each([
		['scanner', 'active', true],
		['firewall', 'inactive', false],
		['encryption', 'inactive', true],
		['network', 'inactive', false]
	])('reads %s as %s, enabled %s', (name, status, enabled) => {
		expect(moduleCardState(name, statuses)).toEqual({ status, enabled });
	});
});
