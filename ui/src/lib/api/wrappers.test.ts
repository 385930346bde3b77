import { describe, expect, it } from 'vitest';
import { readCommandCatalogue } from '$lib/testing/command-catalogue';
import { commandOf, omissionFaults, omittableParameters, wrapperFaults, type Wrapper } from '$lib/testing/wrapper-faults';
import { callCommand } from './channel';

const catalogue = readCommandCatalogue();

// Every api.ts holds wrappers and types only: the module folders' and the shared stores'.
const API_FILES = import.meta.glob<Record<string, unknown>>('/src/lib/**/api.ts', { eager: true });

const EXPORTS = Object.entries(API_FILES).flatMap(([file, exports]) =>
	Object.entries(exports).map(([name, value]): [string, unknown] => [`${file.replace('/src/lib/', '')} ${name}`, value])
);

const WRAPPERS = await Promise.all(
	EXPORTS.filter((entry): entry is [string, Wrapper] => typeof entry[1] === 'function').map(
		async ([name, wrapper]) => ({ name, wrapper, cmd: await commandOf(wrapper) })
	)
);

const OMITTING = WRAPPERS.filter(({ wrapper, cmd }) => {
	const args = catalogue.get(cmd);
	return args !== undefined && omittableParameters(wrapper, args) > 0;
});

describe('typed command wrappers', () => {
	it('are everything the api.ts files export at run time', () => {
		expect(Object.keys(API_FILES).length).toBeGreaterThan(1);
		expect(EXPORTS.filter(([, value]) => typeof value !== 'function').map(([name]) => name)).toEqual([]);
	});

	it('cover every exported wrapper once, each with its own command', () => {
		expect(WRAPPERS).toHaveLength(133);
		expect(new Set(WRAPPERS.map(({ cmd }) => cmd)).size).toBe(133);
	});

	it.each(WRAPPERS.map(({ cmd, name, wrapper }) => [cmd, name, wrapper] as const))(
		'%s sends its argument keys (%s)',
		async (_cmd, _name, wrapper) => {
			expect(await wrapperFaults(wrapper, catalogue)).toEqual([]);
		}
	);

	it('leave out optional arguments where the catalogue allows it', () => {
		expect(OMITTING.map(({ cmd }) => cmd)).toEqual(expect.arrayContaining(['get_recent_activity', 'get_threat_history']));
	});

	it.each(OMITTING.map(({ cmd, name, wrapper }) => [cmd, name, wrapper] as const))(
		'%s sends an omitted optional argument as null (%s)',
		async (_cmd, _name, wrapper) => {
			expect(await omissionFaults(wrapper, catalogue)).toEqual([]);
		}
	);
});

// Wrappers with one fault each, to show that the checks above would catch it.
const FAULTY: [string, Wrapper, string][] = [
	['a wrong key', (scanId: string) => callCommand('stop_scan', { scan_id: scanId }), 'sends the keys scan_id instead of scanId'],
	[
		'a missing key',
		(filePath: string) => callCommand('encrypt_file', { filePath }),
		'sends the keys filePath instead of filePath,password'
	],
	[
		'an extra key',
		(scanId: string) => callCommand('stop_scan', { scanId, force: true }),
		'sends the keys scanId,force instead of scanId'
	],
	[
		'keys out of order',
		(filePath: string, password: string) => callCommand('encrypt_file', { password, filePath }),
		'sends the keys password,filePath instead of filePath,password'
	],
	['no keys at all', () => callCommand('get_scan_status'), 'sends the keys (none) instead of scanId'],
	['a name not in the catalogue', () => callCommand('get_firewall_stats'), 'sends "get_firewall_stats", which the catalogue does not list'],
	[
		'parameters under each other\'s keys',
		(filePath: string, password: string) => callCommand('encrypt_file', { filePath: password, password: filePath }),
		'sends "password #0" as "filePath" instead of its parameter 1'
	],
	[
		'a fixed value instead of a parameter',
		(ruleName: string, _enabled: boolean) => callCommand('toggle_firewall_rule', { ruleName, enabled: true }),
		'sends true as "enabled" instead of its parameter 2'
	],
	[
		'a required argument it does not take',
		() => callCommand('stop_scan', { scanId: 'last' }),
		'has no parameter for the required "scanId"'
	],
	[
		'a non-null value for an optional argument it does not take',
		(scanType: string) => callCommand('perform_advanced_scan', { scanType, targetPaths: [] }),
		'sends [] instead of null for the omitted "targetPaths"'
	],
	[
		'a parameter it does not send',
		(scanId: string, _force: boolean) => callCommand('stop_scan', { scanId }),
		'takes 2 parameters for 1 argument'
	],
	[
		'a dropped answer',
		async (scanId: string) => {
			await callCommand('stop_scan', { scanId });
			return true;
		},
		'does not answer what the back end answered'
	],
	[
		'a parameter for a command without arguments',
		(_force: boolean) => callCommand('get_monitoring_status'),
		'takes 1 parameter for 0 arguments'
	],
	[
		'two messages',
		async (scanId: string) => {
			await callCommand('stop_scan', { scanId });
			return callCommand('stop_scan', { scanId });
		},
		'sends 2 messages for one call'
	]
];

describe('the wrapper check', () => {
	it.each(FAULTY)('finds %s', async (_fault, wrapper, expected) => {
		expect(await wrapperFaults(wrapper, catalogue)).toContain(expected);
	});

	it('finds an omitted optional argument sent as undefined', async () => {
		const wrapper = (limit?: number) => callCommand('get_recent_activity', { limit });
		expect(await wrapperFaults(wrapper, catalogue)).toEqual([]);
		expect(await omissionFaults(wrapper, catalogue)).toEqual(['sends undefined instead of null for the omitted "limit"']);
	});
});
