/**
 * The flagship enhancements' commands (response playbooks, attack surface, signed rule packs);
 * answers stay untyped records until a page reads them.
 */
import { callCommand, type JsonRecord } from '$lib/api/channel';

export const getAutonomousResponsePlaybooks = () => callCommand<JsonRecord[]>('get_autonomous_response_playbooks');
export const runAutonomousResponseDryRun = (playbookId: string, target: string) =>
	callCommand<JsonRecord>('run_autonomous_response_dry_run', { playbookId, target });
export const getAttackSurfaceSnapshot = () => callCommand<JsonRecord>('get_attack_surface_snapshot');
export const refreshAttackSurfaceSnapshot = () => callCommand<JsonRecord>('refresh_attack_surface_snapshot');
export const getSignedRulePackStatus = () => callCommand<JsonRecord>('get_signed_rule_pack_status');
export const verifyRulePackSignature = (packId: string) =>
	callCommand<JsonRecord>('verify_rule_pack_signature', { packId });
