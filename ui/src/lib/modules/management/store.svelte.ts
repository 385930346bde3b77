/** The management page's state: what it loaded, its forms and panels, and the actions with their alerts. */
import * as api from './api';

/** What the page registers an instance with: nothing on the page sets a configuration. */
export const defaultInstanceConfig = (): api.InstanceConfig => ({
	auto_update: false,
	monitoring_enabled: true,
	alert_thresholds: { cpu_usage: 90, memory_usage: 90, disk_usage: 90, threat_score: 70 },
	compliance_settings: { gdpr_enabled: false, hipaa_enabled: false, pci_dss_enabled: false, auto_reporting: false }
});

export interface Dialogs {
	alert(text: string): void;
}

export const browserDialogs: Dialogs = { alert: (text) => window.alert(text) };

export type Tab = 'dashboard' | 'instances' | 'users' | 'policies';
export type Form = 'instance' | 'user' | 'policy';

/** A form's first empty required field, by its label, in the form's order; null when all are filled. */
export function missingField(fields: [label: string, value: string][]): string | null {
	const empty = fields.find(([, value]) => value.trim() === '');
	return empty ? `${empty[0]} is required` : null;
}

const emptyInstance = () => ({ name: '', endpoint: '' });
const emptyUser = () => ({ username: '', email: '', role: 'Analyst' });
const emptyPolicy = () => ({ name: '', description: '' });

/** How many audit entries "Recent Activity" lists. */
export const RECENT_ACTIVITY = 10;

export class ManagementStore {
	loading = $state(true);
	dashboard = $state<api.ManagementDashboard | null>(null);
	instances = $state<api.ManagedInstance[]>([]);
	users = $state<api.User[]>([]);
	policies = $state<api.SecurityPolicy[]>([]);
	activity = $state<api.AuditLogEntry[]>([]);
	tab = $state<Tab>('dashboard');
	showInstanceForm = $state(false);
	showUserForm = $state(false);
	showPolicyForm = $state(false);
	configuring = $state<string | null>(null);
	viewingLogs = $state<string | null>(null);
	editingUser = $state<string | null>(null);
	editingPolicy = $state<string | null>(null);
	instanceForm = $state(emptyInstance());
	userForm = $state(emptyUser());
	policyForm = $state(emptyPolicy());
	/** Which form lacks a required field, and the text that names it. */
	missing = $state<{ form: Form; text: string } | null>(null);

	constructor(private dialogs: Dialogs = browserDialogs) {}

	/** Reads everything in turn; a failure keeps what was read before it. */
	async load() {
		try {
			this.dashboard = await api.getManagementDashboardData();
			this.instances = await api.getManagedInstances();
			this.users = await api.getUsers();
			this.policies = await api.getSecurityPolicies();
			this.activity = await api.getAuditLogs(RECENT_ACTIVITY);
		} catch (error) {
			console.error('Failed to load dashboard data:', error);
		} finally {
			this.loading = false;
		}
	}

	/** Runs `call`; a failure is shown with the back end's text and leaves the form as typed. */
	private async attempt(failureText: string, call: () => Promise<unknown>): Promise<boolean> {
		try {
			await call();
			return true;
		} catch (error) {
			console.error(failureText, error);
			this.dialogs.alert(`${failureText} ${String(error)}`);
			return false;
		}
	}

	/** Shows the form's first empty required field instead of sending it; true when all are filled. */
	private filled(form: Form, fields: [string, string][]): boolean {
		const text = missingField(fields);
		this.missing = text ? { form, text } : null;
		return text === null;
	}

	async registerInstance() {
		const f = this.instanceForm;
		if (!this.filled('instance', [['Instance Name', f.name], ['Endpoint URL', f.endpoint]])) return;
		if (!(await this.attempt('Failed to register instance:', () => api.registerInstance(f.name, f.endpoint, defaultInstanceConfig()))))
			return;
		this.showInstanceForm = false;
		this.instanceForm = emptyInstance();
		await this.load();
	}

	async addUser() {
		const f = this.userForm;
		if (!this.filled('user', [['Username', f.username], ['Email', f.email]])) return;
		if (!(await this.attempt('Failed to add user:', () => api.createUser(f.username, f.email, f.role)))) return;
		this.showUserForm = false;
		this.userForm = emptyUser();
		await this.load();
	}

	async createPolicy() {
		const f = this.policyForm;
		if (!this.filled('policy', [['Policy Name', f.name]])) return;
		if (!(await this.attempt('Failed to create policy:', () => api.createSecurityPolicy(f.name, f.description, [])))) return;
		this.showPolicyForm = false;
		this.policyForm = emptyPolicy();
		await this.load();
	}

	toggleInstanceForm() {
		this.showInstanceForm = !this.showInstanceForm;
		this.missing = null;
	}
	toggleUserForm() {
		this.showUserForm = !this.showUserForm;
		this.missing = null;
	}
	togglePolicyForm() {
		this.showPolicyForm = !this.showPolicyForm;
		this.missing = null;
	}
	/** One panel of each kind is open at a time; its own button closes it again. */
	toggleConfigure(id: string) {
		this.configuring = this.configuring === id ? null : id;
	}
	toggleLogs(id: string) {
		this.viewingLogs = this.viewingLogs === id ? null : id;
	}
	toggleUserEditor(id: string) {
		this.editingUser = this.editingUser === id ? null : id;
	}
	togglePolicyEditor(id: string) {
		this.editingPolicy = this.editingPolicy === id ? null : id;
	}
}
