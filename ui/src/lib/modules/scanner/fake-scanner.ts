/** Scan records and a scripted back end for the scanner's unit tests. */
import type { ChannelMessage } from '$lib/api/channel';
import type { DetectedThreat, ScanProgress, ScanSession, ScanStatus } from './api';
import { installFakeShell, type Reply } from '$lib/testing/fake-shell';

export const scanStatus = (id: string, scan_type = 'quick'): ScanStatus => ({
	id,
	scan_type,
	status: 'running',
	started_at: '2025-01-01T00:00:00Z',
	total_files: 0,
	scanned_files: 0,
	threats_found: 0
});

export const progress = (id: string, status: string, extra: Partial<ScanProgress> = {}): ScanProgress => ({
	id,
	status,
	progress: 0,
	current_file: null,
	scanned_files: 0,
	threats_found: 0,
	estimated_time_remaining: null,
	...extra
});

export const threat = (id: string, name: string, extra: Partial<DetectedThreat> = {}): DetectedThreat => ({
	id,
	name,
	threat_type: 'HackTool',
	severity: 'high',
	file_path: `/scan/${name}`,
	detected_at: '2025-01-01T00:00:01Z',
	status: 'detected',
	description: 'test',
	...extra
});

export const session = (id: string, threats: DetectedThreat[] = [], status = 'completed'): ScanSession => ({
	id,
	scan_type: 'quick',
	status,
	started_at: '2025-01-01T00:00:00Z',
	completed_at: '2025-01-01T00:00:05Z',
	total_files: 3,
	scanned_files: 3,
	threats,
	duration_seconds: 5
});

/** A handler may return undefined to hold its answer; `answer` sends it later. */
export type Handler = (args: Record<string, unknown>, message: ChannelMessage) => Reply;

/** Commands without a handler answer as the back end does for an unregistered command. */
export function installScannerShell(handlers: Record<string, Handler>) {
	return installFakeShell((message) => {
		const handler = handlers[message.cmd];
		if (!handler) return { err: `command ${message.cmd} not found` };
		const { cmd: _cmd, callback: _callback, error: _error, ...args } = message;
		return handler(args, message);
	});
}

export function answer(message: ChannelMessage, reply: Exclude<Reply, undefined>): void {
	const id = 'ok' in reply ? message.callback : message.error;
	const fn = (window as unknown as Record<string, unknown>)[`_${id}`];
	if (typeof fn === 'function') fn('ok' in reply ? reply.ok : reply.err);
}
