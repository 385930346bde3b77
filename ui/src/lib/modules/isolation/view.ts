/** How the isolation page words and colours its records. */
import type { IsolationEvent } from './api';

/** Said under the heading, always: the module keeps records and protects nothing by itself. */
export const RECORDS_ONLY =
	'Records only: sandboxes, containers and isolated processes are kept as records; nothing is started, confined or measured on this computer.';
/** What the usage cards show: no figure is measured, so none is shown. */
export const NOT_MEASURED = 'Not measured';
export const CONFIGURATION_NOT_SAVED = 'Configuration not saved: these settings cannot be changed';
export const NO_EVENTS = 'No events recorded';

export type RecordKind = 'sandbox' | 'container';

const LEVEL_COLOURS: Record<string, string> = {
	None: 'bg-gray-500',
	Basic: 'bg-green-500',
	Standard: 'bg-blue-500',
	Strict: 'bg-yellow-500',
	Maximum: 'bg-red-500'
};

const STATUS_COLOURS: Record<string, string> = {
	Created: 'bg-gray-500',
	Starting: 'bg-green-500',
	Running: 'bg-green-500',
	Stopping: 'bg-red-500',
	Stopped: 'bg-red-500',
	Paused: 'bg-yellow-500',
	Error: 'bg-red-800'
};

const NETWORK_SYMBOLS: Record<string, string> = { None: '🚫', HostOnly: '🏠', NAT: '🌐', Bridged: '🌉' };

export const levelColour = (level: string) => LEVEL_COLOURS[level] ?? 'bg-gray-500';
export const statusColour = (status: string) => STATUS_COLOURS[status] ?? 'bg-gray-500';
export const networkSymbol = (access: string) => NETWORK_SYMBOLS[access] ?? '❓';

/** "0.5 cores", "512 MB"; "Unlimited" when there is no limit or it is 0. */
export function limitText(value: number | null, unit: string): string {
	return value === null || value === 0 ? 'Unlimited' : `${value} ${unit}`;
}

/** Start for a created or stopped record, Stop for a running one, neither otherwise. */
export function lifecycleAction(status: string): 'Start' | 'Stop' | null {
	if (status === 'Running') return 'Stop';
	return status === 'Created' || status === 'Stopped' ? 'Start' : null;
}

export const localDateTime = (instant: string) => new Date(instant).toLocaleString();

/** An RFC 3339 time as whole seconds and nanoseconds, to order times closer than a millisecond. */
function instant(text: string): [number, number] {
	const parts = /^(.*?)(?:\.(\d+))?(Z|[+-]\d\d:\d\d)$/i.exec(text);
	if (!parts) return [Date.parse(text), 0];
	return [Date.parse(parts[1] + parts[3]), Number((parts[2] ?? '').slice(0, 9).padEnd(9, '0'))];
}

function earlier(a: string, b: string): number {
	const [x, y] = [instant(a), instant(b)];
	return x[0] - y[0] || x[1] - y[1];
}

/** The events recorded for one sandbox or container, oldest first, as "[local time] description". */
export function logLines(events: IsolationEvent[], kind: RecordKind, id: string): string[] {
	const own = events.filter((event) => (kind === 'sandbox' ? event.sandbox_id : event.container_id) === id);
	// Equal times arrive in their recording order, which a stable sort keeps.
	own.sort((a, b) => earlier(a.timestamp, b.timestamp));
	return own.map((event) => `[${localDateTime(event.timestamp)}] ${event.description}`);
}
