// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { FLAGSHIP_ITEMS, PILLARS, findItem, itemTitle, itemsOf, liveKind, pillarLabel } from './catalogue';

describe('flagship catalogue', () => {
	it('holds sixteen items in three pillars of 6, 6 and 4', () => {
		expect(FLAGSHIP_ITEMS).toHaveLength(16);
		expect(PILLARS.map((pillar) => [pillar.label, itemsOf(pillar.id).length])).toEqual([
			['Autonomous Defense', 6],
			['Enterprise Trust', 6],
			['Premium Experience', 4]
		]);
		expect(new Set(FLAGSHIP_ITEMS.map((entry) => entry.id)).size).toBe(16);
	});

	it('links most items to their own page and four to other pages', () => {
		const elsewhere = FLAGSHIP_ITEMS.filter((entry) => entry.route !== `/flagship/${entry.id}`);
		expect(elsewhere.map((entry) => [entry.id, entry.route])).toEqual([
			['threat-timeline', '/analytics'],
			['tamper-protection', '/tamper-detection'],
			['local-first-ai-copilot', '/agent'],
			['compliance-profiles', '/compliance']
		]);
	});

	it('knows the three live items and nothing for other ids', () => {
		expect(FLAGSHIP_ITEMS.map((entry) => liveKind(entry.id)).filter(Boolean)).toEqual(['playbooks', 'attack-surface', 'rule-packs']);
		expect(liveKind('toString')).toBeNull();
		expect(findItem('constructor')).toBeUndefined();
	});

	it('titles known and unknown items', () => {
		expect(itemTitle('signed-rule-packs')).toBe('Signed Rule Pack Updates - Flagship - Halvorix Suite');
		expect(itemTitle('unknown-id')).toBe('Flagship Item Not Found - Halvorix Suite');
		expect(pillarLabel('enterprise-trust')).toBe('Enterprise Trust');
	});
});
