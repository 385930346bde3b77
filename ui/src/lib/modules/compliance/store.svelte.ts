/** The compliance page's state: what it loaded, its forms, and the actions with their alerts. */
import * as api from './api';

export interface Dialogs {
	alert(text: string): void;
	confirm(text: string): boolean;
}

export const browserDialogs: Dialogs = {
	alert: (text) => window.alert(text),
	confirm: (text) => window.confirm(text)
};

export type Tab = 'dashboard' | 'gdpr' | 'hipaa' | 'breaches';

const emptyBreach = () => ({ title: '', description: '', affectedSubjects: 0 as number | null, severity: 'Medium' });
const emptyPhi = () => ({ name: '', location: '', owner: '', sensitivity: 'Restricted' });
const emptyBaa = () => ({ name: '', organization: '', contactEmail: '', startDate: '' });

/** The failure alert: the console text (ending in ":"), a blank and the back end's text. */
const failureText = (consoleText: string, error: unknown) => `${consoleText} ${String(error)}`;

export class ComplianceStore {
	loading = $state(true);
	dashboard = $state<api.ComplianceDashboard | null>(null);
	inventory = $state<api.DataAsset[]>([]);
	breaches = $state<api.BreachIncident[]>([]);
	requests = $state<api.DataSubjectRequest[]>([]);
	hipaa = $state<api.HipaaComplianceData>({ phi_inventory: [], business_associate_agreements: [] });
	tab = $state<Tab>('dashboard');
	showConsents = $state(false);
	showRequestForm = $state(false);
	showPhiForm = $state(false);
	showBaaForm = $state(false);
	showBreachForm = $state(false);
	expandedAsset = $state<string | null>(null);
	expandedBreach = $state<string | null>(null);
	editingBreach = $state<string | null>(null);
	newStatus = $state('Investigating');
	breachForm = $state(emptyBreach());
	phiForm = $state(emptyPhi());
	baaForm = $state(emptyBaa());
	requestForm = $state({ subjectEmail: '', requestType: 'Access' });

	constructor(private dialogs: Dialogs = browserDialogs) {}

	async load() {
		try {
			this.dashboard = await api.getComplianceDashboard();
			this.inventory = await api.getDataInventory();
			this.breaches = await api.getBreachIncidents();
			this.requests = await api.getSubjectRightsRequests();
			this.hipaa = await api.getHipaaComplianceData();
		} catch (error) {
			console.error('Failed to load compliance data:', error);
		} finally {
			this.loading = false;
		}
	}

	/** Runs `call`; on failure writes the console text and shows it with the back end's text. */
	private async attempt(consoleText: string, call: () => Promise<unknown>): Promise<boolean> {
		try {
			await call();
			return true;
		} catch (error) {
			console.error(consoleText, error);
			this.dialogs.alert(failureText(consoleText, error));
			return false;
		}
	}

	async generateReport(word: 'GDPR' | 'HIPAA') {
		try {
			const report = await api.generateComplianceReport(word === 'GDPR' ? 'Gdpr' : 'Hipaa');
			console.log('Generated report:', report);
			const score = typeof report.compliance_score === 'number' ? report.compliance_score.toFixed(1) : 'N/A';
			this.dialogs.alert(`${word} compliance report generated successfully!\n\nScore: ${score}%`);
		} catch (error) {
			console.error('Failed to generate report:', error);
			this.dialogs.alert('Failed to generate compliance report');
		}
	}

	async submitBreach() {
		const f = this.breachForm;
		const affected = typeof f.affectedSubjects === 'number' ? f.affectedSubjects : null;
		const ok = await this.attempt('Failed to report breach:', () =>
			api.reportBreachIncident(f.title, f.description, affected, ['Personal Data'], f.severity)
		);
		if (!ok) return;
		this.showBreachForm = false;
		this.breachForm = emptyBreach();
		this.dialogs.alert('Breach reported successfully');
		await this.load();
	}

	async registerPhi() {
		const f = this.phiForm;
		if (!(await this.attempt('Failed to register PHI asset:', () => api.registerPhiAsset(f.name, f.location, f.owner, f.sensitivity))))
			return;
		this.dialogs.alert('PHI asset registered successfully');
		this.showPhiForm = false;
		this.phiForm = emptyPhi();
		await this.load();
	}

	async addBaa() {
		const f = this.baaForm;
		const ok = await this.attempt('Failed to add BAA:', () =>
			api.addBusinessAssociateAgreement(f.name, f.organization, f.contactEmail, f.startDate)
		);
		if (!ok) return;
		this.dialogs.alert('BAA added successfully');
		this.showBaaForm = false;
		this.baaForm = emptyBaa();
		await this.load();
	}

	async submitRequest() {
		const f = this.requestForm;
		const ok = await this.attempt('Failed to submit data subject request:', () =>
			api.submitSubjectRightsRequest(f.subjectEmail, f.requestType)
		);
		if (!ok) return;
		this.showRequestForm = false;
		this.dialogs.alert('Data subject request submitted');
		await this.load();
	}

	async saveStatus(breachId: string) {
		const status = this.newStatus;
		if (!(await this.attempt('Failed to update breach status:', () => api.updateBreachStatus(breachId, status, []))))
			return;
		this.dialogs.alert(`Status updated to ${status}`);
		this.editingBreach = null;
		await this.load();
	}

	async escalate(breachId: string) {
		if (!this.dialogs.confirm('Escalate this breach? This will notify senior management and raise severity.')) return;
		if (!(await this.attempt('Failed to escalate breach:', () => api.escalateBreach(breachId)))) return;
		this.dialogs.alert('Breach escalated successfully — severity raised and management notified');
		await this.load();
	}

	openBreachForm() {
		this.tab = 'breaches';
		this.showBreachForm = true;
	}
}
