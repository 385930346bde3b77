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

let store: ManagementStore;

beforeEach(() => {
	vi.clearAllMocks();
	mocked.getManagementDashboardData.mockResolvedValue(DASHBOARD);
	mocked.getManagedInstances.mockResolvedValue([]);
	mocked.getUsers.mockResolvedValue([USER]);
	mocked.getSecurityPolicies.mockResolvedValue([]);
	mocked.getAuditLogs.mockResolvedValue([]);
	vi.spyOn(console, 'error').mockImplementation(() => {});
	store = new ManagementStore();
});

describe('the management store', () => {
	it('reads the dashboard, lists and the newest ten audit entries', async () => {
		await store.load();
		expect(store.loading).toBe(false);
		expect(store.users).toEqual([USER]);
		expect(mocked.getAuditLogs).toHaveBeenCalledWith(10);
	});

	it.each([
		['registerInstance', 'instanceForm', { name: 'n', endpoint: 'e' }, 'instance', 'Username already exists', 'Username already exists'],
		['addUser', 'userForm', { username: 'alice', email: 'b@x', role: 'Auditor' }, 'user', 'Username already exists', 'Username already exists'],
		[
			'createPolicy',
			'policyForm',
			{ name: 'p', description: 'd' },
			'policy',
			'invalid args `rules` for command `create_security_policy`: more than 256 items',
			'The program did not accept the value given for "rules"'
		]
	] as const)('%s: a refusal is kept in its form in plain words, with the form and lists', async (action, form, typed, which, error, text) => {
		await store.load();
		mocked.registerInstance.mockRejectedValue(error);
		mocked.createUser.mockRejectedValue(error);
		mocked.createSecurityPolicy.mockRejectedValue(error);
		Object.assign(store[form], typed);
		const reads = mocked.getUsers.mock.calls.length;
		await store[action]();
		expect(store.forms.refusalOf(which)).toBe(text);
		expect(store[form]).toEqual(typed);
		expect(store.users).toEqual([USER]);
		expect(mocked.getUsers.mock.calls.length).toBe(reads);
	});

	it.each([
		['registerInstance', 'instanceForm', { name: ' ', endpoint: 'https://web' }, 'instance', 'Instance Name: required'],
		['registerInstance', 'instanceForm', { name: 'web', endpoint: '' }, 'instance', 'Endpoint URL: required'],
		['addUser', 'userForm', { username: '', email: '', role: 'Admin' }, 'user', 'Username: required'],
		['addUser', 'userForm', { username: 'alice', email: '\t', role: 'Admin' }, 'user', 'Email: required'],
		['createPolicy', 'policyForm', { name: '', description: 'd' }, 'policy', 'Policy Name: required'],
		['addUser', 'userForm', { username: 'a'.repeat(4097), email: 'b@x', role: 'Admin' }, 'user', 'Username: at most 4,096 characters'],
		['createPolicy', 'policyForm', { name: 'p', description: 'd'.repeat(65_537) }, 'policy', 'Description: at most 65,536 characters']
	] as const)('%s: a field that cannot be sent is named under it and nothing is sent', async (action, form, typed, which, text) => {
		Object.assign(store[form], typed);
		await store[action]();
		expect(Object.values(store.forms.errors[which] ?? {})[0]).toBe(text);
		expect(store[form]).toEqual(typed);
		expect(mocked.registerInstance).not.toHaveBeenCalled();
		expect(mocked.createUser).not.toHaveBeenCalled();
		expect(mocked.createSecurityPolicy).not.toHaveBeenCalled();
	});

	it('names every empty field under it, and a filled form clears them', async () => {
		mocked.createUser.mockResolvedValue('u2');
		await store.addUser();
		expect(store.forms.fieldError('user', 'username')).toBe('Username: required');
		expect(store.forms.fieldError('user', 'email')).toBe('Email: required');
		expect(store.forms.fieldError('policy', 'name')).toBeUndefined();
		Object.assign(store.userForm, { username: 'bob', email: 'b@x' });
		await store.addUser();
		expect(store.forms.errors).toEqual({});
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
		expect(store.forms.refusals).toEqual({});
	});
});
