/** The compliance page's state: what it loaded, its forms with their checks, and the actions with what they tell. */
import { dialogs as sharedDialogs, type Asking } from '$lib/components/dialogs.svelte';
import { fieldError, LONG_TEXT_LIMIT } from '$lib/components/fieldChecks';
import { countError, formErrors, plainFailure } from '$lib/utils/fields';
import { FormChecks } from '$lib/utils/forms.svelte';
import * as api from './api';

export type Tab = 'dashboard' | 'gdpr' | 'hipaa' | 'breaches';
export type Form = 'breach' | 'phi' | 'baa' | 'request';

export const SEVERITIES = ['Low', 'Medium', 'High', 'Critical'];
export const BREACH_STATUSES = ['Investigating', 'Contained', 'Resolved', 'Closed'];
export const REQUEST_TYPES = ['Access', 'Rectification', 'Erasure', 'Restriction', 'Portability', 'Objection'];
export const PHI_SENSITIVITIES = ['Restricted', 'Confidential', 'Internal'];

const emptyBreach = () => ({ title: '', description: '', affectedSubjects: '0', severity: 'Medium' });
const emptyPhi = () => ({ name: '', location: '', owner: '', sensitivity: 'Restricted' });
const emptyBaa = () => ({ name: '', organization: '', contactEmail: '', startDate: '' });
const emptyRequest = () => ({ subjectEmail: '', requestType: 'Access' });
const EMPTY_FORMS = { breach: emptyBreach, phi: emptyPhi, baa: emptyBaa, request: emptyRequest };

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
	requestForm = $state(emptyRequest());
	/** The forms' errors and refusals. */
	forms = new FormChecks<Form>();
	/** The row action running now, so its button shows it and is not pressed twice. */
	busy = $state<string | null>(null);

	constructor(private dialogs: Pick<Asking, 'confirm' | 'tell'> = sharedDialogs) {}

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

	/** Runs an action of a row; a failure is told in plain words under `failureTitle`. */
	private async act<T>(key: string, failureTitle: string, call: () => Promise<T>): Promise<{ value: T } | null> {
		this.busy = key;
		let failure: unknown;
		try {
			return { value: await call() };
		} catch (error) {
			console.error(failureTitle, error);
			failure = error;
		} finally {
			this.busy = null;
		}
		await this.dialogs.tell({ title: failureTitle, message: plainFailure(failure), tone: 'error' });
		return null;
	}

	async generateReport(word: 'GDPR' | 'HIPAA') {
		const done = await this.act(`report-${word}`, 'Could not generate the compliance report', () =>
			api.generateComplianceReport(word === 'GDPR' ? 'Gdpr' : 'Hipaa')
		);
		if (!done) return;
		const score = done.value.compliance_score;
		await this.dialogs.tell({
			title: `${word} compliance report generated`,
			message: `Score: ${typeof score === 'number' ? score.toFixed(1) : 'N/A'}%`
		});
	}

	async submitBreach() {
		const f = this.breachForm;
		const sent = await this.forms.submit(
			'breach',
			formErrors({
				title: fieldError('Breach Title', f.title, { required: true }),
				description: fieldError('Description', f.description, { limit: LONG_TEXT_LIMIT }),
				affectedSubjects: countError('Affected Subjects', f.affectedSubjects)
			}),
			'Failed to report breach:',
			() => api.reportBreachIncident(f.title, f.description, Number(f.affectedSubjects), ['Personal Data'], f.severity)
		);
		if (sent) await this.taken('breach', 'Breach reported successfully');
	}

	async registerPhi() {
		const f = this.phiForm;
		const sent = await this.forms.submit(
			'phi',
			formErrors({
				name: fieldError('Asset Name', f.name, { required: true }),
				location: fieldError('Location', f.location),
				owner: fieldError('Data Owner', f.owner)
			}),
			'Failed to register PHI asset:',
			() => api.registerPhiAsset(f.name, f.location, f.owner, f.sensitivity)
		);
		if (sent) await this.taken('phi', 'PHI asset registered successfully');
	}

	async addBaa() {
		const f = this.baaForm;
		const sent = await this.forms.submit(
			'baa',
			formErrors({
				name: fieldError('Agreement Name', f.name, { required: true }),
				organization: fieldError('Organization', f.organization),
				contactEmail: fieldError('Contact Email', f.contactEmail)
			}),
			'Failed to add BAA:',
			() => api.addBusinessAssociateAgreement(f.name, f.organization, f.contactEmail, f.startDate)
		);
		if (sent) await this.taken('baa', 'BAA added successfully');
	}

	async submitRequest() {
		const f = this.requestForm;
		const sent = await this.forms.submit(
			'request',
			formErrors({ subjectEmail: fieldError('Subject Email', f.subjectEmail, { required: true }) }),
			'Failed to submit data subject request:',
			() => api.submitSubjectRightsRequest(f.subjectEmail, f.requestType)
		);
		if (sent) await this.taken('request', 'Data subject request submitted');
	}

	async saveStatus(breachId: string) {
		const status = this.newStatus;
		if (!(await this.act(`status-${breachId}`, 'Could not update the breach status', () => api.updateBreachStatus(breachId, status, []))))
			return;
		this.editingBreach = null;
		await this.load();
		await this.dialogs.tell({ title: `Status updated to ${status}` });
	}

	async escalate(breachId: string) {
		const sure = await this.dialogs.confirm({
			title: 'Escalate this breach?',
			message: 'This notifies senior management and raises the severity.',
			confirmLabel: 'Escalate',
			tone: 'danger'
		});
		if (!sure) return;
		if (!(await this.act(`escalate-${breachId}`, 'Could not escalate the breach', () => api.escalateBreach(breachId)))) return;
		await this.load();
		await this.dialogs.tell({ title: 'Breach escalated', message: 'Severity raised and management notified.' });
	}

	/** Opens or closes a form; its old errors and refusal go with it. */
	toggleForm(form: Form, open?: boolean) {
		const key = ({ breach: 'showBreachForm', phi: 'showPhiForm', baa: 'showBaaForm', request: 'showRequestForm' } as const)[form];
		this[key] = open ?? !this[key];
		this.forms.clear(form);
	}

	/** After the back end took `form`: it closes and empties, the lists reload, and `title` is told. */
	private async taken(form: Form, title: string) {
		this.toggleForm(form, false);
		const values = ({ breach: this.breachForm, phi: this.phiForm, baa: this.baaForm, request: this.requestForm } as const)[form];
		Object.assign(values, EMPTY_FORMS[form]());
		await this.load();
		await this.dialogs.tell({ title });
	}

	openBreachForm() {
		this.tab = 'breaches';
		this.toggleForm('breach', true);
	}
}
