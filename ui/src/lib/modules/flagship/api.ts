/**
 * The flagship enhancements' commands (response playbooks, attack surface, signed rule packs) and
 * the records they answer.
 */
import { callCommand } from '$lib/api/channel';

export interface ResponsePlaybook {
	id: string;
	name: string;
	description: string;
	enabled: boolean;
	trigger_score: number;
	severity_threshold: string;
	actions: string[];
	last_executed: string | null;
	/** An action of it changes records of the emulated Windows host (its firewall or registry). */
	emulated: boolean;
}

export interface ActionPreview {
	action: string;
	feasible: boolean;
	detail: string;
}

export interface DryRunResult {
	playbook_id: string;
	target: string;
	actions_preview: ActionPreview[];
	estimated_impact: string;
	recommendation: string;
}

export interface ExposureItem {
	id: string;
	category: string;
	asset: string;
	severity: string;
	status: string;
	recommended_action: string;
}

export interface AttackSurfaceSnapshot {
	overall_exposure_score: number;
	open_exposures: number;
	critical_exposures: number;
	last_updated: string;
	items: ExposureItem[];
}

export interface RulePack {
	id: string;
	name: string;
	version: string;
	publisher: string;
	signature_status: string;
	last_verified: string | null;
	installed: boolean;
}

export interface RulePackStatus {
	enforcement_enabled: boolean;
	last_sync: string | null;
	packs: RulePack[];
}

export interface RulePackVerification {
	pack_id: string;
	verified: boolean;
	signer: string;
	details: string;
}

export const getAutonomousResponsePlaybooks = () => callCommand<ResponsePlaybook[]>('get_autonomous_response_playbooks');
export const runAutonomousResponseDryRun = (playbookId: string, target: string) =>
	callCommand<DryRunResult>('run_autonomous_response_dry_run', { playbookId, target });
export const getAttackSurfaceSnapshot = () => callCommand<AttackSurfaceSnapshot>('get_attack_surface_snapshot');
export const refreshAttackSurfaceSnapshot = () => callCommand<AttackSurfaceSnapshot>('refresh_attack_surface_snapshot');
export const getSignedRulePackStatus = () => callCommand<RulePackStatus>('get_signed_rule_pack_status');
export const verifyRulePackSignature = (packId: string) =>
	callCommand<RulePackVerification>('verify_rule_pack_signature', { packId });
