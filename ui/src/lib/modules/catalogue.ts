export type ModuleCategory = 'system' | 'protection' | 'monitoring' | 'tools' | 'ai';

export type ColourToken =
	| 'cyber-blue'
	| 'cyber-orange'
	| 'cyber-purple'
	| 'cyber-green'
	| 'cyber-red'
	| 'cyber-yellow'
	| 'neon-pink'
	| 'neon-green'
	| 'neon-yellow'
	| 'muted-foreground';

export interface CatalogueEntry {
	id: string;
	name: string;
	description: string;
	route: string;
	category: ModuleCategory;
	color: ColourToken;
	comingSoon?: boolean;
}

/** The sidebar's list, in display order; "settings" is drawn at the bottom, apart from the rest. */
export const MODULE_CATALOGUE: readonly CatalogueEntry[] = [
	{ id: 'dashboard', name: 'Dashboard', description: 'Security overview and system status', route: '/', category: 'system', color: 'cyber-blue' },
	{ id: 'hardening-wizard', name: 'Hardening Wizard', description: 'Guided 10-minute setup to harden your system', route: '/hardening-wizard', category: 'system', color: 'cyber-orange' },
	{ id: 'benchmark', name: 'Benchmark', description: 'Compare your security posture against baselines', route: '/benchmark', category: 'monitoring', color: 'cyber-purple' },
	{ id: 'flagship', name: 'Flagship', description: 'Flagship enhancement control center', route: '/flagship', category: 'system', color: 'neon-pink' },
	{ id: 'scanner', name: 'Malware Scanner', description: 'Real-time and on-demand malware scanning', route: '/scanner', category: 'protection', color: 'neon-green' },
	{ id: 'firewall', name: 'Firewall', description: 'Advanced network firewall management', route: '/firewall', category: 'protection', color: 'cyber-orange' },
	{ id: 'encryption', name: 'Encryption', description: 'File and folder encryption tools', route: '/encryption', category: 'tools', color: 'cyber-purple' },
	{ id: 'vulnerability', name: 'Vulnerabilities', description: 'System vulnerability scanner', route: '/vulnerability', category: 'monitoring', color: 'neon-yellow' },
	{ id: 'network', name: 'Network Monitor', description: 'Network traffic and connection monitoring', route: '/network', category: 'monitoring', color: 'cyber-blue' },
	{ id: 'vpn', name: 'VPN', description: 'Free VPN protection powered by WireGuard', route: '/vpn', category: 'protection', color: 'neon-green' },
	{ id: 'agent', name: 'Mistral Copilot', description: 'Multi-model AI security analysis powered by Mistral', route: '/agent', category: 'ai', color: 'cyber-orange' },
	{ id: 'investigation', name: 'Investigation', description: 'AI forensic dossier with Pixtral vision & voice briefing', route: '/investigation', category: 'ai', color: 'neon-pink' },
	{ id: 'analytics', name: 'Analytics', description: 'Historical threat analysis and security trends', route: '/analytics', category: 'monitoring', color: 'neon-pink' },
	{ id: 'management', name: 'Management', description: 'Enterprise management console and multi-instance control', route: '/management', category: 'system', color: 'cyber-blue' },
	{ id: 'compliance', name: 'Compliance', description: 'GDPR, HIPAA, and regulatory compliance reporting', route: '/compliance', category: 'system', color: 'cyber-green' },
	{ id: 'isolation', name: 'Isolation', description: 'Process sandboxing and containerization', route: '/isolation', category: 'protection', color: 'cyber-orange' },
	{ id: 'tamper-detection', name: 'Tamper Detection', description: 'Integrity checking, anomaly detection, and secure boot', route: '/tamper-detection', category: 'protection', color: 'cyber-red' },
	{ id: 'security-hardening', name: 'Security Hardening', description: 'Memory protection, secure logging, and rate limiting', route: '/security-hardening', category: 'protection', color: 'cyber-yellow' },
	{ id: 'plugins', name: 'Plugins', description: 'Third-party security tool integrations', route: '/plugins', category: 'tools', color: 'cyber-purple' },
	{ id: 'settings', name: 'Settings', description: 'Application settings and preferences', route: '/settings', category: 'system', color: 'muted-foreground' }
];

export const SIDEBAR_MODULES = MODULE_CATALOGUE.filter((entry) => entry.id !== 'settings');

export const SETTINGS_ENTRY = MODULE_CATALOGUE.find((entry) => entry.id === 'settings')!;

/** The raw theme variable, since Tailwind inlines its own colour utilities and emits no --color-* variables. */
export function colourVar(token: ColourToken): string {
	return `var(--${token})`;
}

/** "/" is active only on itself; any other route also covers the paths below it ("/flagship" on "/flagship/x"). */
export function isActive(route: string, path: string): boolean {
	if (route === '/') return path === '/';
	return path.startsWith(route);
}
