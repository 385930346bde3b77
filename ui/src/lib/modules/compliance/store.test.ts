import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './api';
import type { Asking } from '$lib/components/dialogs.svelte';
import { ComplianceStore } from './store.svelte';

vi.mock('./api', async (importOriginal) => {
	const real = await importOriginal<typeof import('./api')>();
	const answers = {
		getComplianceDashboard: vi.fn(),
		getDataInventory: vi.fn(async () => []),
		getBreachIncidents: vi.fn(async () => []),
		getSubjectRightsRequests: vi.fn(async () => []),
		getHipaaComplianceData: vi.fn(async () => ({ phi_inventory: [], business_associate_agreements: [] })),
		generateComplianceReport: vi.fn(),
		reportBreachIncident: vi.fn(),
		registerPhiAsset: vi.fn(),
		addBusinessAssociateAgreement: vi.fn(),
		submitSubjectRightsRequest: vi.fn(),
		escalateBreach: vi.fn()
	};
	return { ...real, ...answers };
});

const mocked = vi.mocked(api);
const SENDS = ['reportBreachIncident', 'registerPhiAsset', 'addBusinessAssociateAgreement', 'submitSubjectRightsRequest'] as const;

let told: { title: string; message?: string; tone?: string }[];
let asked: string[];
let answer: boolean;
let store: ComplianceStore;

beforeEach(() => {
	vi.clearAllMocks();
	vi.spyOn(console, 'error').mockImplementation(() => {});
	told = [];
	asked = [];
	answer = false;
	const dialogs: Pick<Asking, 'confirm' | 'tell'> = {
		tell: async (options) => void told.push(options),
		confirm: async (options) => (asked.push(options.title), answer)
	};
	store = new ComplianceStore(dialogs);
});

describe('the compliance forms', () => {
	const long = 'x'.repeat(4097);
	it.each([
		['submitBreach', 'breachForm', { title: '' }, 'breach', 'title', 'Breach Title: required'],
		['submitBreach', 'breachForm', { title: 't', affectedSubjects: '' }, 'breach', 'affectedSubjects', 'Affected Subjects: required'],
		['submitBreach', 'breachForm', { title: 't', affectedSubjects: '-3' }, 'breach', 'affectedSubjects', 'Affected Subjects: a whole number from 0'],
		['submitBreach', 'breachForm', { title: 't', description: 'd'.repeat(65_537) }, 'breach', 'description', 'Description: at most 65,536 characters'],
		['registerPhi', 'phiForm', { name: ' ', location: 'eu-1' }, 'phi', 'name', 'Asset Name: required'],
		['registerPhi', 'phiForm', { name: 'n', owner: long }, 'phi', 'owner', 'Data Owner: at most 4,096 characters'],
		['addBaa', 'baaForm', { name: '' }, 'baa', 'name', 'Agreement Name: required'],
		['submitRequest', 'requestForm', { subjectEmail: long }, 'request', 'subjectEmail', 'Subject Email: at most 4,096 characters']
	] as const)('%s with %j names %s.%s and sends nothing', async (action, form, typed, which, key, text) => {
		Object.assign(store[form], typed);
		await store[action]();
		expect(store.forms.fieldError(which, key)).toBe(text);
		expect(store[form]).toMatchObject(typed);
		for (const send of SENDS) expect(mocked[send]).not.toHaveBeenCalled();
		expect(told).toEqual([]);
	});

	it('two forms open side by side keep their own errors until each is corrected', async () => {
		await store.registerPhi();
		await store.addBaa();
		expect(store.forms.fieldError('phi', 'name')).toBe('Asset Name: required');
		expect(store.forms.fieldError('baa', 'name')).toBe('Agreement Name: required');
		store.baaForm.name = 'Cloud host';
		mocked.addBusinessAssociateAgreement.mockResolvedValueOnce('a1');
		await store.addBaa();
		expect(store.forms.fieldError('baa', 'name')).toBeUndefined();
		expect(store.forms.fieldError('phi', 'name')).toBe('Asset Name: required');
	});

	it('a refusal stays in its form in plain words; a corrected form is sent and told', async () => {
		mocked.reportBreachIncident.mockRejectedValueOnce('invalid args `affectedSubjects` for command `report_breach_incident`: expected u32');
		store.openBreachForm();
		Object.assign(store.breachForm, { title: 'Leak', affectedSubjects: '12' });
		await store.submitBreach();
		expect(store.forms.refusalOf('breach')).toBe('The program did not accept the value given for "affected subjects"');
		expect(store.showBreachForm).toBe(true);
		expect(store.breachForm.title).toBe('Leak');

		mocked.reportBreachIncident.mockResolvedValueOnce('b1');
		await store.submitBreach();
		expect(mocked.reportBreachIncident).toHaveBeenLastCalledWith('Leak', '', 12, ['Personal Data'], 'Medium');
		expect(store.forms.refusalOf('breach')).toBeUndefined();
		expect(store.showBreachForm).toBe(false);
		expect(store.breachForm).toEqual({ title: '', description: '', affectedSubjects: '0', severity: 'Medium' });
		expect(mocked.getComplianceDashboard).toHaveBeenCalled();
		expect(told).toEqual([{ title: 'Breach reported successfully' }]);
	});
});

describe('the compliance actions', () => {
	it('escalates only once the user confirms', async () => {
		await store.escalate('b1');
		expect(asked).toEqual(['Escalate this breach?']);
		expect(mocked.escalateBreach).not.toHaveBeenCalled();
		answer = true;
		mocked.escalateBreach.mockResolvedValue(null);
		await store.escalate('b1');
		expect(mocked.escalateBreach).toHaveBeenCalledWith('b1');
		expect(told.map((t) => t.title)).toEqual(['Breach escalated']);
	});

	it('tells the report score, and a failure in plain words', async () => {
		mocked.generateComplianceReport.mockResolvedValueOnce({ framework: 'Gdpr', generated_at: 'now', compliance_score: 72 });
		await store.generateReport('GDPR');
		mocked.generateComplianceReport.mockRejectedValueOnce('command generate_compliance_report not found');
		await store.generateReport('HIPAA');
		expect(told).toEqual([
			{ title: 'GDPR compliance report generated', message: 'Score: 72.0%' },
			{
				title: 'Could not generate the compliance report',
				message: 'This action is not available in this version of Halvorix Suite',
				tone: 'error'
			}
		]);
		expect(store.busy).toBeNull();
	});
});
