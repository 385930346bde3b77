/**
 * The VPN's commands and records. The VPN page calls the channel directly (`sendCommand`): no
 * console line of the shared wrapper, no request cache; the page reports its own failures.
 */
import { sendCommand } from '$lib/api/channel';

export interface VpnServer {
	id: string;
	name: string;
	country: string;
	country_code: string;
	city: string;
	endpoint: string;
	public_key: string;
	load: number;
	ping: number | null;
	protocol: string;
	free: boolean;
}

export type TunnelStatus = 'disconnected' | 'connecting' | 'connected' | 'disconnecting' | 'error';

export interface VpnStatus {
	status: TunnelStatus;
	server: VpnServer | null;
	connected_at: string | null;
	bytes_sent: number;
	bytes_received: number;
	current_ip: string | null;
	original_ip: string | null;
}

export interface VpnStats {
	total_data_sent_mb: number;
	total_data_received_mb: number;
	uptime_seconds: number;
	connection_count: number;
}

/** The public address as an outside service reports it: show its texts as text only. */
export interface IpInfo {
	ip: string;
	city: string | null;
	country: string | null;
	isp: string | null;
	is_vpn: boolean;
}

export interface VpnRequirements {
	wireguard_installed: boolean;
	admin_privileges: boolean;
	/** WireGuard for Windows is this platform's emulated stand-in: its tunnels route no traffic. */
	wireguard_emulated: boolean;
}

export const getVpnServers = () => sendCommand<VpnServer[]>('get_vpn_servers');
export const pingVpnServer = (serverId: string) => sendCommand<number>('ping_vpn_server', { serverId });
export const checkVpnRequirements = () => sendCommand<VpnRequirements>('check_vpn_requirements');
export const getWireguardDownloadUrl = () => sendCommand<string>('get_wireguard_download_url');
export const importWireguardConfig = (configPath: string) => sendCommand<VpnServer>('import_wireguard_config', { configPath });
export const connectVpn = (serverId: string) => sendCommand<VpnStatus>('connect_vpn', { serverId });
export const disconnectVpn = () => sendCommand<VpnStatus>('disconnect_vpn');
export const getVpnStatus = () => sendCommand<VpnStatus>('get_vpn_status');
export const getVpnStats = () => sendCommand<VpnStats>('get_vpn_stats');
export const getIpInfo = () => sendCommand<IpInfo>('get_ip_info');
