import { describe, expect, it } from 'vitest';
import { countError, formErrors, plainFailure } from './fields';

describe('field checks', () => {
	it.each([
		['', 'Affected Subjects: required'],
		[' ', 'Affected Subjects: required'],
		[null, 'Affected Subjects: required'],
		[-1, 'Affected Subjects: a whole number from 0'],
		[1.5, 'Affected Subjects: a whole number from 0'],
		[4_294_967_296, 'Affected Subjects: at most 4,294,967,295'],
		[0, null],
		['12', null],
		[4_294_967_295, null]
	])('count %j → %s', (value, error) => {
		expect(countError('Affected Subjects', value)).toBe(error);
	});

	it('keeps only the fields with an error', () => {
		expect(formErrors({ name: 'Name: required', email: null })).toEqual({ name: 'Name: required' });
	});
});

describe('plain failures', () => {
	it.each([
		['invalid args `username` for command `create_user`: longer than 4096 bytes', 'The program did not accept the value given for "username"'],
		['invalid args `affectedSubjects` for command `report_breach_incident`: expected u32', 'The program did not accept the value given for "affected subjects"'],
		['command add_memory_protection_region not found', 'This action is not available in this version of Halvorix Suite'],
		['Username already exists', 'Username already exists'],
		[new Error('Start date out of range: 9999-12-31'), 'Start date out of range: 9999-12-31']
	])('%s → %s', (error, text) => {
		expect(plainFailure(error)).toBe(text);
	});
});
