/** The management page's state: what it loaded, its forms with their checks, and its panels. */
import { fieldError, LONG_TEXT_LIMIT } from '$lib/components/fieldChecks';
import { formErrors } from '$lib/utils/fields';
import { FormChecks } from '$lib/utils/forms.svelte';
import * as api from './api';

/** What the page registers an instance with: nothing on the page sets a configuration. */
export const defaultInstanceConfig = (): api.InstanceConfig => ({
	auto_update: false,
	monitoring_enabled: true,
	alert_thresholds: { cpu_usage: 90, memory_usage: 90, disk_usage: 90, threat_score: 70 },
	compliance_settings: { gdpr_enabled: false, hipaa_enabled: false, pci_dss_enabled: false, auto_reporting: false }
});

export type Tab = 'dashboard' | 'instances' | 'users' | 'policies';
export type Form = 'instance' | 'user' | 'policy';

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
	/** The forms' errors and refusals. */
	forms = new FormChecks<Form>();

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

	async registerInstance() {
		const f = this.instanceForm;
		const sent = await this.forms.submit(
			'instance',
			formErrors({
				name: fieldError('Instance Name', f.name, { required: true }),
				endpoint: fieldError('Endpoint URL', f.endpoint, { required: true })
			}),
			'Failed to register instance:',
			() => api.registerInstance(f.name, f.endpoint, defaultInstanceConfig())
		);
		if (!sent) return;
		this.showInstanceForm = false;
		this.instanceForm = emptyInstance();
		await this.load();
	}

	async addUser() {
		const f = this.userForm;
		const sent = await this.forms.submit(
			'user',
			formErrors({
				username: fieldError('Username', f.username, { required: true }),
				email: fieldError('Email', f.email, { required: true })
			}),
			'Failed to add user:',
			() => api.createUser(f.username, f.email, f.role)
		);
		if (!sent) return;
		this.showUserForm = false;
		this.userForm = emptyUser();
		await this.load();
	}

	async createPolicy() {
		const f = this.policyForm;
		const sent = await this.forms.submit(
			'policy',
			formErrors({
				name: fieldError('Policy Name', f.name, { required: true }),
				description: fieldError('Description', f.description, { limit: LONG_TEXT_LIMIT })
			}),
			'Failed to create policy:',
			() => api.createSecurityPolicy(f.name, f.description, [])
		);
		if (!sent) return;
		this.showPolicyForm = false;
		this.policyForm = emptyPolicy();
		await this.load();
	}

	toggleInstanceForm() {
		this.showInstanceForm = !this.showInstanceForm;
		this.forms.clear('instance');
	}
	toggleUserForm() {
		this.showUserForm = !this.showUserForm;
		this.forms.clear('user');
	}
	togglePolicyForm() {
		this.showPolicyForm = !this.showPolicyForm;
		this.forms.clear('policy');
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
