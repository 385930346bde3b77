/** What the VPN page shows of its records: flags, byte counts, load colours, the location line. */
import type { IpInfo, VpnServer } from './api';

const REGIONAL_INDICATOR_OFFSET = 127397;

/** The two letters of a country code as regional-indicator symbols, which show as its flag. */
export function flagOf(countryCode: string): string {
	return [...countryCode.toUpperCase()].map((letter) => String.fromCodePoint(REGIONAL_INDICATOR_OFFSET + letter.charCodeAt(0))).join('');
}

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

export function formatBytes(bytes: number): string {
	if (bytes < KB) return `${bytes} B`;
	if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
	if (bytes < GB) return `${(bytes / MB).toFixed(1)} MB`;
	return `${(bytes / GB).toFixed(2)} GB`;
}

export type LoadTone = 'green' | 'yellow' | 'red';

export function loadTone(load: number): LoadTone {
	if (load < 40) return 'green';
	if (load < 70) return 'yellow';
	return 'red';
}

/** The listed ping in milliseconds, or null when the server lists none (null or 0). */
export function pingText(server: VpnServer): string | null {
	return server.ping ? `${server.ping}ms` : null;
}

/** The line under the address: city and country, the country alone when the service names no city. */
export function locationLine(info: IpInfo): string | null {
	if (!info.country) return null;
	return info.city ? `${info.city}, ${info.country}` : info.country;
}

/** The address line: the address, "Unavailable" once its lookup failed, "Loading..." before any answer. */
export function addressText(info: IpInfo | null, lookupError: string | null): string {
	if (info) return info.ip;
	return lookupError === null ? 'Loading...' : 'Unavailable';
}
