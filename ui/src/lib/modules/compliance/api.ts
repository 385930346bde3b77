/** The compliance page's commands, sent over the bare command channel, and the records they answer. */
import { sendCommand } from '$lib/api/channel';

export interface ComplianceDashboard {
	gdpr_score: number;
	hipaa_score: number;
	total_data_assets: number;
	active_consents: number;
	pending_subject_requests: number;
	open_breaches: number;
	phi_assets: number;
	active_baas: number;
}

export interface DataAsset {
	id: string;
	name: string;
	category: string;
	sensitivity: string;
	location: string;
	owner: string;
	retention_period: string;
	legal_basis: string;
	data_subjects: string[];
	created_at: string;
	last_updated: string;
}

export interface RegulatoryNotification {
	authority: string;
	notification_date: string;
	reference_number: string | null;
	status: string;
}

export interface BreachIncident {
	id: string;
	title: string;
	description: string;
	affected_subjects: number;
	data_categories: string[];
	breach_date: string;
	discovery_date: string;
	reported_date: string | null;
	severity: string;
	status: string;
	mitigating_actions: string[];
	regulatory_notifications: RegulatoryNotification[];
}

export interface DataSubjectRequest {
	id: string;
	subject_id: string;
	request_type: string;
	submitted_at: string;
	status: string;
	response_deadline: string;
	completed_at: string | null;
	response_details: string | null;
}

export interface PhiAsset {
	id: string;
	name: string;
	phi_type: string;
	location: string;
	custodian: string;
	security_controls: string[];
	last_assessment: string;
}

export interface BusinessAssociateAgreement {
	id: string;
	partner_name: string;
	agreement_date: string;
	expires_at: string;
	phi_shared: string[];
	status: string;
}

export interface HipaaComplianceData {
	phi_inventory: PhiAsset[];
	business_associate_agreements: BusinessAssociateAgreement[];
}

export interface ComplianceReport {
	framework: string;
	generated_at: string;
	compliance_score?: number;
	[key: string]: unknown;
}

export const getComplianceDashboard = () => sendCommand<ComplianceDashboard>('get_compliance_dashboard');
export const getDataInventory = () => sendCommand<DataAsset[]>('get_data_inventory');
export const getBreachIncidents = () => sendCommand<BreachIncident[]>('get_breach_incidents');
export const getSubjectRightsRequests = () => sendCommand<DataSubjectRequest[]>('get_subject_rights_requests');
export const getHipaaComplianceData = () => sendCommand<HipaaComplianceData>('get_hipaa_compliance_data');
export const generateComplianceReport = (framework: string) =>
	sendCommand<ComplianceReport>('generate_compliance_report', { framework });
export const reportBreachIncident = (
	title: string,
	description: string,
	affectedSubjects: number | null,
	dataCategories: string[],
	severity: string
) => sendCommand<string>('report_breach_incident', { title, description, affectedSubjects, dataCategories, severity });
export const registerPhiAsset = (name: string, location: string, owner: string, sensitivity: string) =>
	sendCommand<string>('register_phi_asset', { name, location, owner, sensitivity });
export const addBusinessAssociateAgreement = (name: string, organization: string, contactEmail: string, startDate: string) =>
	sendCommand<string>('add_business_associate_agreement', { name, organization, contactEmail, startDate });
export const updateBreachStatus = (breachId: string, status: string, mitigatingActions: string[]) =>
	sendCommand<null>('update_breach_status', { breachId, status, mitigatingActions });
export const escalateBreach = (breachId: string) => sendCommand<null>('escalate_breach', { breachId });
export const submitSubjectRightsRequest = (subjectId: string, requestType: string) =>
	sendCommand<string>('submit_subject_rights_request', { subjectId, requestType });
