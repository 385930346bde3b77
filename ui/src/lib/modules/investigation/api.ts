/** The investigation dossier's command and its records. */
import { callCommand } from '$lib/api/channel';

export interface DossierFinding {
	id: string;
	timestamp: string;
	category: string;
	title: string;
	detail: string;
	severity: string;
	confidence: number;
}

export interface InvestigationDossier {
	case_id: string;
	created_at: string;
	classification: string;
	subject: string;
	findings: DossierFinding[];
	risk_assessment: string;
	narrative: string;
	analyst_notes: string;
}

export interface DossierProgress {
	stage: string;
	message: string;
}

export const generateInvestigationDossier = (imageBase64: string, context?: string | null) =>
	callCommand<InvestigationDossier>('generate_investigation_dossier', { imageBase64, context: context ?? null });
