/** The flagship program's enhancements, grouped in three pillars; part of the page, not the back end. */

export type PillarId = 'autonomous-defense' | 'enterprise-trust' | 'premium-experience';

export interface FlagshipItem {
	id: string;
	title: string;
	description: string;
	pillar: PillarId;
	route: string;
}

export const PILLARS: { id: PillarId; label: string }[] = [
	{ id: 'autonomous-defense', label: 'Autonomous Defense' },
	{ id: 'enterprise-trust', label: 'Enterprise Trust' },
	{ id: 'premium-experience', label: 'Premium Experience' }
];

function item(id: string, title: string, description: string, pillar: PillarId, route = `/flagship/${id}`): FlagshipItem {
	return { id, title, description, pillar, route };
}

export const FLAGSHIP_ITEMS: FlagshipItem[] = [
	item('autonomous-response-playbooks', 'Autonomous Response Playbooks', 'Automated containment workflows based on threat score thresholds.', 'autonomous-defense'),
	item('attack-surface-dashboard', 'Attack Surface Dashboard', 'Unified exposure map across vulnerabilities, ports, services, and firewall posture.', 'autonomous-defense'),
	item('behavior-detection-engine', 'Behavior-Based Detection Engine', 'Detect suspicious behavior chains beyond signature-only matching.', 'autonomous-defense'),
	item('threat-timeline', 'Threat Timeline (EDR-lite)', 'Investigation-ready timeline to trace incident progression and response.', 'autonomous-defense', '/analytics'),
	item('zero-trust-app-control', 'Zero-Trust App Control', 'Policy controls by hash, signer reputation, and process lineage.', 'autonomous-defense'),
	item('rollback-remediation', 'Rollback and Remediation Mode', 'Guided cleanup and rollback workflow after threat containment.', 'autonomous-defense'),
	item('tamper-protection', 'Tamper Protection Controls', 'Protect critical settings and monitor unauthorized changes.', 'enterprise-trust', '/tamper-detection'),
	item('signed-rule-packs', 'Signed Rule Pack Updates', 'Verify cryptographic signatures before detection/rule updates apply.', 'enterprise-trust'),
	item('local-first-ai-copilot', 'Local-First AI Security Copilot', 'On-device AI triage with optional cloud assistance.', 'enterprise-trust', '/agent'),
	item('audit-ready-reporting', 'Audit-Ready PDF and JSON Reporting', 'Export incident and posture reports for internal and external audits.', 'enterprise-trust'),
	item('compliance-profiles', 'Compliance Profiles (CIS/NIST-lite)', 'Prebuilt hardening baselines mapped to common security standards.', 'enterprise-trust', '/compliance'),
	item('encryption-key-recovery', 'Secure Encryption Key Backup and Recovery', 'Protected key export/import and recovery flow for encrypted assets.', 'enterprise-trust'),
	item('hardening-wizard', 'First 10 Minutes Hardening Wizard', 'Step-by-step onboarding workflow to secure systems quickly.', 'premium-experience'),
	item('security-score-deltas', 'Actionable Security Score Deltas', 'Show projected score impact before applying recommended actions.', 'premium-experience'),
	item('alert-confidence-dedup', 'Alert Confidence and Deduplication', 'Reduce alert fatigue by merging duplicates and confidence-ranking findings.', 'premium-experience'),
	item('benchmark-posture-mode', 'Benchmark Posture Mode', 'Compare local posture against anonymized baseline benchmarks.', 'premium-experience')
];

/** The items whose page shows data from the back end. */
export type LiveKind = 'playbooks' | 'attack-surface' | 'rule-packs';

const LIVE_ITEMS: Record<string, LiveKind> = {
	'autonomous-response-playbooks': 'playbooks',
	'attack-surface-dashboard': 'attack-surface',
	'signed-rule-packs': 'rule-packs'
};

export function findItem(id: string): FlagshipItem | undefined {
	return FLAGSHIP_ITEMS.find((entry) => entry.id === id);
}

export function liveKind(id: string): LiveKind | null {
	return Object.hasOwn(LIVE_ITEMS, id) ? LIVE_ITEMS[id] : null;
}

export function pillarLabel(pillar: PillarId): string {
	return PILLARS.find((entry) => entry.id === pillar)?.label ?? pillar;
}

export function itemsOf(pillar: PillarId): FlagshipItem[] {
	return FLAGSHIP_ITEMS.filter((entry) => entry.pillar === pillar);
}

/** The document title of /flagship/[id]. */
export function itemTitle(id: string): string {
	const found = findItem(id);
	return found ? `${found.title} - Flagship - Halvorix Suite` : 'Flagship Item Not Found - Halvorix Suite';
}

export const DRY_RUN_TARGET = 'local-workstation';
