// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { IpInfo, VpnServer } from './api';
import { addressText, countryCodeText, formatBytes, loadTone, locationLine, pingText } from './format';

const server = (ping: number | null): VpnServer => ({
	id: 'uk-free-1',
	name: 'UK Free #1',
	country: 'United Kingdom',
	country_code: 'GB',
	city: 'London',
	endpoint: 'uk-lon-1.wg.halvorix.net:51820',
	public_key: 'OKi0ro4aqbOxr39CmohrjzM7AG/RYI+6XFZyTRYNQHY=',
	load: 70,
	ping,
	protocol: 'WireGuard',
	free: true
});

const info = (city: string | null, country: string | null): IpInfo => ({ ip: '203.0.113.7', city, country, isp: null, is_vpn: false });

describe('the VPN page formatting', () => {
	it.each([
		[0, '0 B'],
		[1023, '1023 B'],
		[1024, '1.0 KB'],
		[1536, '1.5 KB'],
		[1048575, '1024.0 KB'],
		[1048576, '1.0 MB'],
		[1073741824, '1.00 GB'],
		[1610612736, '1.50 GB']
	])('writes %i bytes as %s', (bytes, text) => {
		expect(formatBytes(bytes)).toBe(text);
	});

	it.each([
		['GB', 'GB'],
		['nl', 'NL'],
		['WG', 'WG']
	])('writes the country %s as the plain letters %s, no regional-indicator flag', (code, text) => {
		expect(countryCodeText(code)).toBe(text);
	});

	it.each([
		[0, 'green'],
		[39, 'green'],
		[40, 'yellow'],
		[69, 'yellow'],
		[70, 'red'],
		[100, 'red']
	])('colours a load of %i %s', (load, tone) => {
		expect(loadTone(load)).toBe(tone);
	});

	it('shows a ping only when the server lists one', () => {
		expect(pingText(server(90))).toBe('90ms');
		expect(pingText(server(null))).toBeNull();
		expect(pingText(server(0))).toBeNull();
	});

	it('writes the location as city and country, the country alone without a city, nothing without a country', () => {
		expect(locationLine(info('Amsterdam', 'NL'))).toBe('Amsterdam, NL');
		expect(locationLine(info(null, 'Germany'))).toBe('Germany');
		expect(locationLine(info('Berlin', null))).toBeNull();
	});
});

describe('the address line', () => {
	const info: IpInfo = { ip: '203.0.113.7', city: null, country: null, isp: null, is_vpn: false };

	it('shows the address, "Unavailable" after a failed lookup, and "Loading..." before any answer', () => {
		expect(addressText(null, null)).toBe('Loading...');
		expect(addressText(null, 'Failed to get public IP')).toBe('Unavailable');
		expect(addressText(info, null)).toBe('203.0.113.7');
		expect(addressText(info, 'Failed to get public IP')).toBe('203.0.113.7');
	});
});
