/** The settings page's switches and the records they produce; every change yields a new record. */
import type { AppSettings } from './api';

export type BehaviourField = 'auto_start' | 'notifications_enabled' | 'auto_update' | 'scan_on_startup';

export interface BehaviourSwitch {
	field: BehaviourField;
	label: string;
	explanation: string;
}

export const BEHAVIOUR_SWITCHES: readonly BehaviourSwitch[] = [
	{ field: 'auto_start', label: 'Start on boot', explanation: 'Launch when Windows starts' },
	{ field: 'notifications_enabled', label: 'Notifications', explanation: 'Show security alerts' },
	{ field: 'auto_update', label: 'Auto-update', explanation: 'Automatically update definitions' },
	{ field: 'scan_on_startup', label: 'Scan on startup', explanation: 'Run quick scan when app starts' }
];

export interface ModuleSwitch {
	id: string;
	name: string;
	description: string;
	comingSoon?: boolean;
}

// The vpn switch of the settings record is kept but not offered here.
export const MODULE_SWITCHES: readonly ModuleSwitch[] = [
	{ id: 'scanner', name: 'Malware Scanner', description: 'Real-time malware protection' },
	{ id: 'firewall', name: 'Firewall', description: 'Network traffic control' },
	{ id: 'encryption', name: 'Encryption', description: 'File encryption tools' },
	{ id: 'vulnerability', name: 'Vulnerability Scanner', description: 'System vulnerability detection' },
	{ id: 'network', name: 'Network Monitor', description: 'Connection monitoring' },
	{ id: 'agent', name: 'AI Assistant', description: 'AI-powered security analysis' }
];

export function flipBehaviour(settings: AppSettings, field: BehaviourField): AppSettings {
	return { ...settings, [field]: !settings[field] };
}

export function flipModule(settings: AppSettings, id: string): AppSettings {
	const modules = settings.modules_enabled;
	return { ...settings, modules_enabled: { ...modules, [id]: !modules[id] } };
}

export function withTheme(settings: AppSettings, dark: boolean): AppSettings {
	return { ...settings, theme: dark ? 'dark' : 'light' };
}
