import { describe, expect, it } from 'vitest';
import type { DossierFinding } from './api';
import {
	categoryDisplay,
	clock,
	confidenceColour,
	confidencePercent,
	dataUrlPayload,
	riskSplit,
	riskTone,
	severityColour,
	severityCounts,
	stageDetail,
	tooLargeText
} from './helpers';

const finding = (severity: string): DossierFinding => ({
	id: 'F-001',
	timestamp: '',
	category: 'info',
	title: '',
	detail: '',
	severity,
	confidence: 0.5
});

describe('investigation helpers', () => {
	it('counts only the exact severities', () => {
		const findings = ['critical', 'Critical', 'high', 'high', 'medium', 'urgent', 'low'].map(finding);
		expect(severityCounts(findings)).toEqual({ critical: 1, high: 2, medium: 1 });
		expect(severityCounts(undefined)).toEqual({ critical: 0, high: 0, medium: 0 });
	});

	it('looks categories and severities up, anything else as info', () => {
		expect(categoryDisplay('credential')).toMatchObject({ label: 'Credential', colour: 'red' });
		for (const other of ['web', 'Network', 'toString', '']) expect(categoryDisplay(other).label).toBe('Info');
		expect(severityColour('high')).toBe('orange');
		for (const other of ['urgent', 'constructor', 'HIGH']) expect(severityColour(other)).toBe('grey');
	});

	it.each([
		[0.81, 'red', 81],
		[0.8, 'yellow', 80],
		[0.51, 'yellow', 51],
		[0.5, 'blue', 50],
		[1, 'red', 100]
	])('confidence %s is %s at %s%%', (confidence, colour, percent) => {
		expect(confidenceColour(confidence)).toBe(colour);
		expect(confidencePercent(confidence)).toBe(percent);
	});

	it('splits and tones the risk assessment', () => {
		expect(riskSplit('LOW — No immediate threats detected')).toEqual({ level: 'LOW', words: 'No immediate threats detected' });
		expect(riskSplit('UNRATED')).toEqual({ level: 'UNRATED', words: '' });
		expect(riskTone('CRITICAL — x')).toBe('critical');
		expect(riskTone('HIGH — x')).toBe('high');
		expect(riskTone('MODERATE — x')).toBe('calm');
	});

	it('writes m:ss, stage lines, the payload of a data URL and the size refusal', () => {
		expect([0, 5.9, 65, 600, NaN, -3].map(clock)).toEqual(['0:00', '0:05', '1:05', '10:00', '0:00', '0:00']);
		expect(stageDetail('analyzing')).toBe('Pixtral is examining every pixel for security-relevant evidence');
		expect(stageDetail('complete')).toBe('Preparing forensic analysis pipeline');
		expect(dataUrlPayload('data:image/png;base64,AAAA')).toBe('AAAA');
		expect(dataUrlPayload('AAAA')).toBe('AAAA');
		expect(tooLargeText(5242881)).toBe('Image too large: 5242881 bytes; the limit is 5242880 bytes (5 MiB)');
	});
});
