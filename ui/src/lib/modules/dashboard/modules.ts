/** The dashboard's four module cards and how each reads its record of the module-status list. */
import type { ModuleStatus } from '$lib/stores/api';

export interface ModuleCardDef {
	title: string;
	description: string;
	name: string;
	route: string;
}

export const DASHBOARD_MODULES: readonly ModuleCardDef[] = [
	{ title: 'Malware Scanner', description: 'Real-time protection', name: 'scanner', route: '/scanner' },
	{ title: 'Firewall', description: 'Network protection', name: 'firewall', route: '/firewall' },
	{ title: 'Encryption', description: 'Data protection', name: 'encryption', route: '/encryption' },
	{ title: 'Network Monitor', description: 'Connection tracking', name: 'network', route: '/network' }
];

export type CardStatus = 'active' | 'inactive' | 'warning' | 'error';

export const CARD_STATUS_LABELS: Record<CardStatus, string> = {
	active: 'Active',
	inactive: 'Inactive',
	warning: 'Warning',
	error: 'Error'
};

export interface ModuleCardState {
	status: CardStatus;
	enabled: boolean;
}

/** A missing record reads as a switched-off module. */
export function moduleCardState(name: string, statuses: readonly ModuleStatus[]): ModuleCardState {
	const record = statuses.find((entry) => entry.name === name);
	return { status: record?.status === 'active' ? 'active' : 'inactive', enabled: record?.enabled === true };
}
