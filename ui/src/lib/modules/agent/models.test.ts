// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { familyModels, formatModelSize, messageAge, modelFamily, selectedModelFor, speechText } from './models';
import type { LocalModel } from './api';

const model = (name: string, size: number | null = null): LocalModel => ({ name, size, modified_at: null, digest: null });

describe('model families', () => {
	it.each([
		['mistral-large-3:675b', 'Mistral Large', 'brain', 'orange'],
		['ministral-8b-latest', 'Ministral', 'zap', 'yellow'],
		['devstral-small-latest', 'Devstral', 'code', 'emerald'],
		['pixtral-12b-2409', 'Pixtral', 'image', 'violet'],
		['open-mixtral-8x7b', 'Mixtral', 'cpu', 'blue'],
		['codestral-latest', 'Codestral', 'terminal', 'cyan'],
		['Mistral-Large-Latest', 'Mistral Large', 'brain', 'orange'],
		['mistral:7b', 'mistral:7b', 'brain', 'orange']
	])('%s is %s', (name, label, icon, colour) => {
		const family = modelFamily(name);
		expect(family.label).toBe(label);
		expect(family.icon).toBe(icon);
		expect(family.colour).toContain(colour);
		expect(family.branded).not.toBe('');
	});

	it('keeps only the family models, in order', () => {
		const models = [model('llama3:8b'), model('mistral:7b'), model('Codestral:22b'), model('qwen'), model('pixtral')];
		expect(familyModels(models).map((m) => m.name)).toEqual(['mistral:7b', 'Codestral:22b', 'pixtral']);
	});
});

describe('sizes and times', () => {
	it.each([
		[null, 'Cloud'],
		[0, 'Cloud'],
		[1024 ** 3, '1.0 GB'],
		[4109865159, '3.8 GB'],
		[1024 ** 3 - 1, '1024 MB'],
		[512 * 1024 ** 2, '512 MB']
	])('%s bytes read %s', (size, text) => {
		expect(formatModelSize(size)).toBe(text);
	});

	it.each([
		[0, 'just now'],
		[59, 'just now'],
		[60, '1m ago'],
		[3599, '59m ago'],
		[3600, '1h ago'],
		[30 * 3600, '30h ago']
	])('%i seconds ago reads %s', (seconds, text) => {
		const now = Date.parse('2026-03-01T12:00:00Z');
		expect(messageAge(new Date(now - seconds * 1000).toISOString(), now)).toBe(text);
	});
});

describe('what is read aloud', () => {
	it('drops the Markdown marks and keeps 2,000 characters', () => {
		expect(speechText('# Title\n**bold** _it_ `code` ~x~ > q [link](https://x.io)')).toBe(' Title\nbold it code x  q linkhttps://x.io');
		expect(Array.from(speechText('🔐'.repeat(2500)))).toHaveLength(2000);
	});
});

describe('the selected model after a status', () => {
	const models = [model('llama3'), model('ministral:8b'), model('mistral-large-3:675b')];
	it.each([
		[true, 'mistral-large-3:675b', '', 'mistral-large-3:675b'],
		[true, 'llama3', '', 'ministral:8b'],
		[true, '', 'kept', 'ministral:8b'],
		[false, 'mistral-large-3:675b', 'kept', 'kept']
	])('connected %s, current %s, selected %s: %s', (connected, current, selected, expected) => {
		expect(selectedModelFor(connected, models, current, selected)).toBe(expected);
	});
	it('keeps the selection when no family model is offered', () => {
		expect(selectedModelFor(true, [model('llama3')], 'llama3', 'kept')).toBe('kept');
	});
});
