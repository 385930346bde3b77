// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ScanSession } from './api';
import { session, threat } from './fake-scanner';
import { scanKindName, sideCards } from './sideCards';

// Five minutes after the fixture sessions end (2025-01-01T00:00:05Z).
const NOW = Date.parse('2025-01-01T00:05:05Z');

const scan = (change: Partial<ScanSession>, threats = session('s').threats): ScanSession => ({
	...session('s', threats),
	scanned_files: 1234567,
	...change
});

const three = [
	threat('t1', 'a.exe', { status: 'quarantined' }),
	threat('t2', 'b.exe'),
	threat('t3', 'c.exe', { status: 'quarantined' })
];

describe('the side cards', () => {
	it.each([
		{
			name: 'before any scan',
			scan: null,
			shown: [
				['Last Scan', 'Never', 'No scan has run yet'],
				['Total Scanned', '0', 'Files scanned in the last scan'],
				['Threats Blocked', '0', 'Quarantined from the last scan']
			]
		},
		{
			name: 'after a clean scan',
			scan: scan({}, []),
			shown: [
				['Last Scan', '5 minutes ago', 'Quick Scan - No threats found'],
				['Total Scanned', '1,234,567', 'Files scanned in the last scan'],
				['Threats Blocked', '0', 'Quarantined from the last scan']
			]
		},
		{
			name: 'after a scan with 3 threats, 2 of them quarantined',
			scan: scan({ scan_type: 'custom' }, three),
			shown: [
				['Last Scan', '5 minutes ago', 'Custom Scan - 3 threats found'],
				['Total Scanned', '1,234,567', 'Files scanned in the last scan'],
				['Threats Blocked', '2', 'Quarantined from the last scan']
			]
		},
		{
			name: 'after a stopped scan',
			scan: scan({ scan_type: 'full', status: 'stopped', scanned_files: 42 }, [threat('t1', 'a.exe')]),
			shown: [
				['Last Scan', '5 minutes ago', 'Full Scan (stopped) - 1 threat found'],
				['Total Scanned', '42', 'Files scanned in the last scan'],
				['Threats Blocked', '0', 'Quarantined from the last scan']
			]
		},
		{
			name: 'while the known scan still runs',
			scan: scan({ status: 'scanning', completed_at: null, scanned_files: 7 }, [threat('t1', 'a.exe')]),
			shown: [
				['Last Scan', 'In progress', 'Quick Scan - 1 threat found so far'],
				['Total Scanned', '7', 'Files scanned in the last scan'],
				['Threats Blocked', '0', 'Quarantined from the last scan']
			]
		},
		{
			name: 'for an ended scan without an end time',
			scan: scan({ completed_at: null }, []),
			shown: [
				['Last Scan', '--', 'Quick Scan - No threats found'],
				['Total Scanned', '1,234,567', 'Files scanned in the last scan'],
				['Threats Blocked', '0', 'Quarantined from the last scan']
			]
		}
	])('$name', ({ scan, shown }) => {
		const cards = sideCards(scan, NOW);
		expect(cards.map((c) => [c.title, c.value, c.note])).toEqual(shown);
		expect(cards.map((c) => c.key)).toEqual(['last-scan', 'total-scanned', 'threats-blocked']);
	});

	it('writes an end time a week old as a date', () => {
		const [last] = sideCards(scan({}, []), NOW + 8 * 24 * 3600 * 1000);
		expect(last.value).toBe(new Date('2025-01-01T00:00:05Z').toLocaleDateString());
	});

	it.each([
		['quick', 'Quick Scan'],
		['full', 'Full Scan'],
		['custom', 'Custom Scan'],
		['memory', 'Scan'],
		['', 'Scan']
	])('names the scan type "%s" "%s"', (type, name) => expect(scanKindName(type)).toBe(name));
});
