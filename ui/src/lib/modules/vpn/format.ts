/** What the VPN page shows of its records: country codes, byte counts, load colours, the location line. */
import type { IpInfo, VpnServer } from './api';

/**
 * A server's country as the badge shows it: its code in capitals. Flags drawn from regional-indicator
 * letters need a colour-emoji font, which a machine may lack; letters draw everywhere.
 */
export function countryCodeText(countryCode: string): string {
	return countryCode.toUpperCase();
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
