// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { countLabel, isolated, nounFor, ordinal, pluralOf } from './wording';

describe('pluralOf', () => {
	it.each([
		['threat', 'threats'],
		['file', 'files'],
		['rule', 'rules'],
		['event', 'events'],
		['process', 'processes'],
		['match', 'matches'],
		['box', 'boxes'],
		['crash', 'crashes'],
		['entry', 'entries'],
		['day', 'days'],
		['key', 'keys'],
		['pt', 'pts'],
		['low-confidence alert', 'low-confidence alerts']
	])('%s → %s', (noun, plural) => {
		expect(pluralOf(noun)).toBe(plural);
	});
});

describe('nounFor', () => {
	it.each([
		[1, 'pt'],
		[-1, 'pt'],
		[0, 'pts'],
		[2, 'pts'],
		[-2, 'pts'],
		[0.5, 'pts'],
		[11, 'pts'],
		[21, 'pts']
	])('%d goes with %s', (count, noun) => {
		expect(nounFor(count, 'pt')).toBe(noun);
	});

	it('takes an irregular plural', () => {
		expect(nounFor(1, 'child', 'children')).toBe('child');
		expect(nounFor(3, 'child', 'children')).toBe('children');
	});
});

describe('countLabel', () => {
	it.each([
		[0, 'threat', '0 threats'],
		[1, 'threat', '1 threat'],
		[2, 'threat', '2 threats'],
		[1, 'file', '1 file'],
		[1200, 'file', '1,200 files'],
		[1, 'rule', '1 rule'],
		[5, 'rule', '5 rules'],
		[1, 'event', '1 event'],
		[7, 'event', '7 events'],
		[1, 'process', '1 process'],
		[2, 'process', '2 processes'],
		[1, 'match', '1 match'],
		[3, 'match', '3 matches'],
		[1, 'minute', '1 minute'],
		[101, 'minute', '101 minutes']
	])('%d %s reads %j', (count, noun, text) => {
		expect(countLabel(count, noun)).toBe(text);
	});

	it('takes an irregular plural', () => {
		expect(countLabel(2, 'child', 'children')).toBe('2 children');
		expect(countLabel(1, 'child', 'children')).toBe('1 child');
	});
});

describe('ordinal', () => {
	it.each([
		[0, '0th'],
		[1, '1st'],
		[2, '2nd'],
		[3, '3rd'],
		[4, '4th'],
		[9, '9th'],
		[10, '10th'],
		[11, '11th'],
		[12, '12th'],
		[13, '13th'],
		[14, '14th'],
		[21, '21st'],
		[22, '22nd'],
		[23, '23rd'],
		[71, '71st'],
		[82, '82nd'],
		[93, '93rd'],
		[100, '100th'],
		[101, '101st'],
		[102, '102nd'],
		[103, '103rd'],
		[111, '111th'],
		[112, '112th'],
		[113, '113th'],
		[1001, '1,001st'],
		[1011, '1,011th']
	])('%i is the %s', (n, text) => {
		expect(ordinal(n)).toBe(text);
	});
});

describe('isolated', () => {
	it('wraps a text in first-strong and pop isolates, override and all', () => {
		expect(isolated('\u202eevil')).toBe('\u2068\u202eevil\u2069');
		expect(isolated('')).toBe('\u2068\u2069');
	});
});
