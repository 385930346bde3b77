/** How the isolation page words and colours its records. */
import Ban from '@lucide/svelte/icons/ban';
import CircleQuestionMark from '@lucide/svelte/icons/circle-question-mark';
import Globe from '@lucide/svelte/icons/globe';
import House from '@lucide/svelte/icons/house';
import Network from '@lucide/svelte/icons/network';
import type { Tone } from '$lib/utils/tones';
import type { IsolationEvent } from './api';

/** Said under the heading, always: the module keeps records and protects nothing by itself. */
export const RECORDS_ONLY =
	'Records only: sandboxes, containers and isolated processes are kept as records; nothing is started, confined or measured on this computer.';
/** What the usage cards show: no figure is measured, so none is shown. */
export const NOT_MEASURED = 'Not measured';
export const NO_EVENTS = 'No events recorded';

/** Why an action the back end has no command for is shown but cannot be used. */
export const UNAVAILABLE = {
	deleteSandbox: 'Not available: this version cannot delete a sandbox',
	deleteContainer: 'Not available: this version cannot delete a container',
	createProfile: 'Not available: this version keeps only its built-in profiles',
	editProfile: 'Not available: this version cannot change a profile',
	saveConfiguration: 'Not available: these settings cannot be changed in this version'
} as const;

export type RecordKind = 'sandbox' | 'container';

const LEVEL_TONES: Record<string, Tone> = { None: 'grey', Basic: 'green', Standard: 'blue', Strict: 'yellow', Maximum: 'red' };

const STATUS_TONES: Record<string, Tone> = {
	Created: 'grey',
	Starting: 'green',
	Running: 'green',
	Stopping: 'red',
	Stopped: 'red',
	Paused: 'yellow',
	Error: 'red'
};

const NETWORK_ICONS: Record<string, typeof Ban> = { None: Ban, HostOnly: House, NAT: Globe, Bridged: Network };

/** The icon beside a sandbox's network access; a question mark for an access this page does not know. */
export const networkIcon = (access: string): typeof Ban => NETWORK_ICONS[access] ?? CircleQuestionMark;

export const levelTone = (level: string): Tone => LEVEL_TONES[level] ?? 'grey';
export const statusTone = (status: string): Tone => STATUS_TONES[status] ?? 'grey';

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
