// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { parseCatalogue, readCommandCatalogue, sampleArguments, type CatalogueArgument } from './command-catalogue';

const HEADER = 'name\tmode\targuments';

describe('the command catalogue', () => {
	it('reads names and arguments, with "-" for none and the optional prefix apart', () => {
		const catalogue = parseCatalogue(
			`${HEADER}\nget_plugins\tasync\t-\r\nperform_advanced_scan\tasync\tscanType:text,targetPaths:optional text list\n`
		);
		expect([...catalogue]).toEqual([
			['get_plugins', []],
			[
				'perform_advanced_scan',
				[
					{ key: 'scanType', type: 'text', optional: false },
					{ key: 'targetPaths', type: 'text list', optional: true }
				]
			]
		]);
	});

	it.each([
		['another header', 'name\targuments\nget_plugins\t-', 'unexpected catalogue header'],
		['a missing column', `${HEADER}\nget_plugins\tasync`, 'malformed catalogue line'],
		['an extra column', `${HEADER}\nget_plugins\tasync\t-\tmore`, 'malformed catalogue line'],
		['an argument without a type', `${HEADER}\nstop_scan\tsync\tscanId`, 'malformed catalogue argument'],
		['an argument without a key', `${HEADER}\nstop_scan\tsync\t:text`, 'malformed catalogue argument'],
		['a name listed twice', `${HEADER}\nget_plugins\tasync\t-\nget_plugins\tsync\t-`, 'listed twice']
	])('refuses %s', (_what, text, message) => {
		expect(() => parseCatalogue(text)).toThrow(message);
	});

	it('is the fixture the C++ tests read, with every type one a sample can be made of', () => {
		const catalogue = readCommandCatalogue();
		expect(catalogue.get('toggle_firewall_rule')).toEqual([
			{ key: 'ruleName', type: 'text', optional: false },
			{ key: 'enabled', type: 'boolean', optional: false }
		]);
		for (const args of catalogue.values()) for (const variant of [0, 1] as const) sampleArguments(args, variant);
	});
});

const arg = (key: string, type: string): CatalogueArgument => ({ key, type, optional: false });

describe('sample arguments', () => {
	it.each([
		['text', 'path', ['path #0', 'path #1']],
		['boolean', 'enabled', [true, false]],
		['u64', 'limit', [100, 101]],
		['i32', 'limit', [100, 101]],
		['datetime', 'expiresAt', ['2025-01-01T00:00:00.000Z', '2025-01-02T00:00:00.000Z']],
		['text list', 'paths', [['paths #0'], ['paths #1']]],
		['list of PolicyRule', 'rules', [[{ sample: 'rules', variant: 0 }], [{ sample: 'rules', variant: 1 }]]],
		['text map', 'metadata', [{ 'metadata entry': 'metadata #0' }, { 'metadata entry': 'metadata #1' }]],
		['json', 'details', [{ sample: 'details', variant: 0 }, { sample: 'details', variant: 1 }]],
		['AppSettings', 'settings', [{ sample: 'settings', variant: 0 }, { sample: 'settings', variant: 1 }]]
	])('of type %s for "%s" differ between the variants', (type, key, samples) => {
		expect([0, 1].map((variant) => sampleArguments([arg(key, type)], variant as 0 | 1)[0])).toEqual(samples);
	});

	it('never repeat within one command', () => {
		const args = [arg('processId', 'u32'), arg('threadId', 'u32'), arg('a', 'text'), arg('b', 'text'), arg('c', 'json'), arg('d', 'json')];
		const samples = sampleArguments(args, 0).map((sample) => JSON.stringify(sample));
		expect(new Set(samples).size).toBe(args.length);
	});

	it('refuses a type it does not know', () => {
		expect(() => sampleArguments([arg('size', 'float')], 0)).toThrow('no sample for the catalogue type "float"');
	});
});
