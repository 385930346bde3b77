import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './api';
import { ManagementStore, defaultInstanceConfig } from './store.svelte';

vi.mock('./api', async (importOriginal) => {
	const real = await importOriginal<typeof import('./api')>();
	return {
		...real,
		getManagementDashboardData: vi.fn(),
		getManagedInstances: vi.fn(),
		getUsers: vi.fn(),
		getSecurityPolicies: vi.fn(),
		getAuditLogs: vi.fn(),
		registerInstance: vi.fn(),
		createUser: vi.fn(),
		createSecurityPolicy: vi.fn()
	};
});

const DASHBOARD = { total_instances: 0, online_instances: 0, total_users: 1, active_alerts: 0, recent_audit_entries: 0, policies_count: 0 };
const USER = { id: 'u1', username: 'alice', email: 'a@x', role: 'Admin', permissions: [], last_login: null, created_at: '2026-01-01T00:00:00Z' };
const mocked = vi.mocked(api);

let alerts: string[];
let store: ManagementStore;

beforeEach(() => {
	vi.clearAllMocks();
	mocked.getManagementDashboardData.mockResolvedValue(DASHBOARD);
	mocked.getManagedInstances.mockResolvedValue([]);
	mocked.getUsers.mockResolvedValue([USER]);
	mocked.getSecurityPolicies.mockResolvedValue([]);
	mocked.getAuditLogs.mockResolvedValue([]);
	alerts = [];
	store = new ManagementStore({ alert: (text) => alerts.push(text) });
});

describe('the management store', () => {
	it('reads the dashboard, lists and the newest ten audit entries', async () => {
		await store.load();
		expect(store.loading).toBe(false);
		expect(store.users).toEqual([USER]);
		expect(mocked.getAuditLogs).toHaveBeenCalledWith(10);
	});

	it.each([
		['registerInstance', 'instanceForm', { name: 'n', endpoint: 'e' }, 'Failed to register instance: boom'],
		['addUser', 'userForm', { username: 'alice', email: 'b@x', role: 'Auditor' }, 'Failed to add user: boom'],
		['createPolicy', 'policyForm', { name: 'p', description: 'd' }, 'Failed to create policy: boom']
	] as const)('%s: a refusal is shown with its text and keeps the form and lists', async (action, form, typed, text) => {
		await store.load();
		mocked.registerInstance.mockRejectedValue('boom');
		mocked.createUser.mockRejectedValue('boom');
		mocked.createSecurityPolicy.mockRejectedValue('boom');
		Object.assign(store[form], typed);
		const reads = mocked.getUsers.mock.calls.length;
		await store[action]();
		expect(alerts).toEqual([text]);
		expect(store[form]).toEqual(typed);
		expect(store.users).toEqual([USER]);
		expect(mocked.getUsers.mock.calls.length).toBe(reads);
	});

	it.each([
		['registerInstance', 'instanceForm', { name: ' ', endpoint: 'https://web' }, 'instance', 'Instance Name is required'],
		['registerInstance', 'instanceForm', { name: 'web', endpoint: '' }, 'instance', 'Endpoint URL is required'],
		['addUser', 'userForm', { username: '', email: '', role: 'Admin' }, 'user', 'Username is required'],
		['addUser', 'userForm', { username: 'alice', email: '\t', role: 'Admin' }, 'user', 'Email is required'],
		['createPolicy', 'policyForm', { name: '', description: 'd' }, 'policy', 'Policy Name is required']
	] as const)('%s: an empty required field is named and nothing is sent', async (action, form, typed, which, text) => {
		Object.assign(store[form], typed);
		await store[action]();
		expect(store.missing).toEqual({ form: which, text });
		expect(store[form]).toEqual(typed);
		expect(mocked.registerInstance).not.toHaveBeenCalled();
		expect(mocked.createUser).not.toHaveBeenCalled();
		expect(mocked.createSecurityPolicy).not.toHaveBeenCalled();
		expect(alerts).toEqual([]);
	});

	it('a filled form clears the note of a missing field', async () => {
		mocked.createUser.mockResolvedValue('u2');
		await store.addUser();
		expect(store.missing).toEqual({ form: 'user', text: 'Username is required' });
		Object.assign(store.userForm, { username: 'bob', email: 'b@x' });
		await store.addUser();
		expect(store.missing).toBeNull();
		expect(mocked.createUser).toHaveBeenCalledWith('bob', 'b@x', 'Analyst');
	});

	it('registers with the default configuration and creates policies without rules, then reloads', async () => {
		mocked.registerInstance.mockResolvedValue('i1');
		mocked.createSecurityPolicy.mockResolvedValue('p1');
		store.showInstanceForm = true;
		Object.assign(store.instanceForm, { name: 'web', endpoint: 'https://web' });
		await store.registerInstance();
		expect(mocked.registerInstance).toHaveBeenCalledWith('web', 'https://web', defaultInstanceConfig());
		expect(store.showInstanceForm).toBe(false);
		expect(store.instanceForm).toEqual({ name: '', endpoint: '' });
		Object.assign(store.policyForm, { name: 'MFA', description: 'd' });
		await store.createPolicy();
		expect(mocked.createSecurityPolicy).toHaveBeenCalledWith('MFA', 'd', []);
		expect(mocked.getManagementDashboardData).toHaveBeenCalledTimes(2);
		expect(alerts).toEqual([]);
	});
});
