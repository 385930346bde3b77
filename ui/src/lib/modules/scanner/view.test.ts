import { describe, expect, it } from 'vitest';
import type { ProcessBehavior, ScanProgress, YaraMatch } from './api';
import { progress, session, threat } from './fake-scanner';
import { SCAN_KINDS, SCAN_MODES, kindsOf, selectedScanName, widgetLabel } from './kinds';
import { barWidth, confidenceText, riskLevelTone, scoreTone, severityTone, threatStatusTone, yaraStringText } from './format';
import { initialScanState, type ScanStoreState } from './store.svelte';
import {
	advancedSummaryLines,
	hasThreats,
	progressSummary,
	showsProgress,
	startDisabled,
	threatsFoundLine,
	widgetSummary
} from './view';

const state = (change: Partial<ScanStoreState> = {}): ScanStoreState => ({ ...initialScanState(), ...change });

describe('scan names', () => {
	it('offers the basic mode before the advanced one', () => {
		expect(SCAN_MODES.map((m) => [m.mode, m.label])).toEqual([
			['basic', 'Basic Scan'],
			['advanced', 'Advanced Scan']
		]);
	});

	it('offers the seven kinds in order', () => {
		expect(kindsOf('basic').map((k) => k.name)).toEqual(['Quick Scan', 'Full Scan', 'Custom Scan']);
		expect(kindsOf('advanced').map((k) => [k.name, k.duration, k.colour])).toEqual([
			['Memory Forensics', '~10 min', 'cyber-blue'],
			['Behavioral Analysis', '~15 min', 'cyber-purple'],
			['YARA Rule Scan', '~20 min', 'cyber-green'],
			['Comprehensive Scan', '~45 min', 'cyber-red']
		]);
		expect(SCAN_KINDS).toHaveLength(7);
	});

	it.each([
		['basic', 'quick', 'comprehensive', 'Quick Scan', 'Quick Scan'],
		['basic', 'full', 'memory', 'Full Scan', 'Full Scan'],
		['basic', 'custom', 'memory', 'Custom Scan', 'Custom Scan'],
		['basic', 'deep', 'memory', 'Quick Scan', 'Scan'],
		['advanced', 'quick', 'memory', 'Memory Forensics', 'Memory Forensics'],
		['advanced', 'quick', 'behavioral', 'Behavioral Analysis', 'Behavioral Analysis'],
		['advanced', 'quick', 'yara', 'YARA Rule Scan', 'YARA Scan'],
		['advanced', 'quick', 'comprehensive', 'Comprehensive Scan', 'Comprehensive Scan'],
		['advanced', 'full', 'constructor', 'Advanced Scan', 'Advanced Scan']
	])('%s/%s/%s is "%s" on the page and "%s" in the widget', (scanMode, scanType, advancedScanType, page, widget) => {
		const choice = { scanMode, scanType, advancedScanType };
		expect(selectedScanName(choice)).toBe(page);
		expect(widgetLabel(choice)).toBe(widget);
	});
});

describe('the progress view', () => {
	it.each([
		{ status: null, scanning: true, shows: false },
		{ status: progress('s', 'scanning'), scanning: false, shows: false },
		{ status: progress('s', 'scanning'), scanning: true, shows: true }
	])('shows=$shows with scanning=$scanning and a status of $status', ({ status, scanning, shows }) => {
		expect(showsProgress(state({ isScanning: scanning, scanStatus: status }))).toBe(shows);
	});

	it.each([
		[{ progress: 33.333336, current_file: '/home/u/a.txt', scanned_files: 1234567, threats_found: 2, estimated_time_remaining: '39 seconds' },
			{ percent: '33%', currentFile: '/home/u/a.txt', files: '1,234,567', threats: '2', remaining: '39 seconds' }],
		[{ progress: 99.5, current_file: null, estimated_time_remaining: null },
			{ percent: '100%', currentFile: 'Preparing...', files: '0', threats: '0', remaining: '--' }],
		[{ progress: 0, current_file: '', estimated_time_remaining: '' },
			{ percent: '0%', currentFile: 'Preparing...', remaining: '--' }]
	] as [Partial<ScanProgress>, Record<string, string>][])('writes %j as %j', (extra, shown) => {
		const view = progressSummary(state({ isScanning: true, scanStatus: progress('s', 'scanning', extra) }));
		expect(view).toMatchObject({ heading: 'Quick Scan in progress...', ...shown });
	});

	it.each([
		['basic', 'custom', [], true],
		['basic', 'custom', ['/a'], false],
		['basic', 'quick', [], false],
		['advanced', 'custom', [], false]
	] as const)('Start in %s mode with %s and folders %j is disabled=%s', (scanMode, scanType, customPaths, disabled) => {
		expect(startDisabled(state({ scanMode, scanType, customPaths: [...customPaths] }))).toBe(disabled);
	});
});

describe('the widget', () => {
	it.each([
		{ name: 'before the first poll', s: { isScanning: true }, view: { visible: true, percent: '0%', files: '0 files', threatsText: 'No threats', currentFile: 'Scanning...' } },
		{ name: 'when idle', s: { isScanning: false }, view: { visible: false } },
		{
			name: 'with threats',
			s: { isScanning: true, scanStatus: progress('s', 'scanning', { progress: 12.6, scanned_files: 5000, threats_found: 3, current_file: '' }) },
			view: { visible: true, percent: '13%', barWidth: '12.6%', files: '5,000 files', threats: 3, threatsText: '3 threats', currentFile: '' }
		},
		{
			name: 'with one threat in one file',
			s: { isScanning: true, scanStatus: progress('s', 'scanning', { progress: 50, scanned_files: 1, threats_found: 1 }) },
			view: { files: '1 file', threats: 1, threatsText: '1 threat' }
		},
		{
			name: 'with missing numbers',
			s: { isScanning: true, scanStatus: { id: 's', status: 'scanning' } as ScanProgress },
			view: { percent: '0%', files: '0 files', threats: 0, threatsText: 'No threats', currentFile: 'Scanning...' }
		}
	])('$name', ({ s, view }) => {
		expect(widgetSummary(state(s))).toMatchObject(view);
	});

	it.each([
		[-5, '0%'],
		[140, '100%'],
		[Number.NaN, '0%']
	])('keeps a progress of %s inside the bar (%s)', (value, width) => {
		expect(barWidth(value)).toBe(width);
	});
});

describe('badges', () => {
	it.each([
		['critical', 'red'],
		['high', 'red'],
		['medium', 'amber'],
		['low', 'amber']
	])('severity %s is %s', (severity, tone) => expect(severityTone(severity)).toBe(tone));

	it.each([
		['quarantined', 'green'],
		['detected', 'outline']
	])('status %s is %s', (status, tone) => expect(threatStatusTone(status)).toBe(tone));

	it.each([
		[100, 'green'],
		[80, 'green'],
		[79, 'amber'],
		[60, 'amber'],
		[59, 'red'],
		[0, 'red']
	])('score %i is %s', (score, tone) => expect(scoreTone(score)).toBe(tone));

	it.each([
		['HIGH RISK', 'red'],
		['MEDIUM RISK', 'amber'],
		['LOW RISK', 'green'],
		['SAFE', 'green']
	])('risk level %s is %s', (level, tone) => expect(riskLevelTone(level)).toBe(tone));

	it.each([
		[0.85, '85%'],
		[0.7, '70%'],
		[0.755, '76%']
	])('confidence %s reads %s', (confidence, text) => expect(confidenceText(confidence)).toBe(text));
});

describe('results', () => {
	it.each([
		[null, false],
		[session('s', []), false],
		[session('s', [threat('t', 'x')]), true]
	])('results %# have threats: %s', (scanResults, shown) => {
		expect(hasThreats(state({ scanResults }))).toBe(shown);
	});

	const yara: YaraMatch[] = [
		{ rule_id: 'A', rule_name: 'A', severity: 'low', matches: [{ file_path: '/f', offset: 255, string_identifier: '$mz', string_data: '2 bytes at offset 0xFF' }] },
		{ rule_id: 'B', rule_name: 'B', severity: 'high', matches: [] },
		{ rule_id: 'C', rule_name: 'C', severity: 'medium', matches: [
			{ file_path: '/g', offset: 0, string_identifier: '$a', string_data: '1 bytes at offset 0x0' },
			{ file_path: '/g', offset: 16, string_identifier: '$b', string_data: '1 bytes at offset 0x10' }
		] }
	];
	const behaviour = { process_name: 'p' } as ProcessBehavior;

	it.each([
		[{}, []],
		[{ behavioralResults: [behaviour, behaviour] }, [{ label: 'Behavioral Analysis', value: '2 processes' }]],
		[{ yaraResults: yara, memoryResults: [{} as never] }, [{ label: 'Memory Scans', value: '1 process' }, { label: 'YARA Matches', value: '3 matches' }]]
	] as [Partial<ScanStoreState>, unknown[]][])('advanced summary of %j', (change, lines) => {
		expect(advancedSummaryLines(state(change))).toEqual(lines);
	});

	it('writes a YARA string match', () => {
		expect(yaraStringText(yara[0].matches[0])).toBe('String: $mz = "2 bytes at offset 0xFF"');
	});
});

describe('the detected threats line', () => {
	it.each([
		[1, '1 threat found during the last scan'],
		[3, '3 threats found during the last scan'],
		[1200, '1,200 threats found during the last scan']
	])('%i threats read %j', (count, line) => {
		expect(threatsFoundLine(count)).toBe(line);
	});
});
