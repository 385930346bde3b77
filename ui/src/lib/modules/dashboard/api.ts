/** The dashboard's own commands: the host facts it shows and the HALVO briefing. */
import { callCommand } from '$lib/api/channel';

/** The fields of the system report that the dashboard shows. */
export interface SystemInfo {
	os_name: string;
	os_version: string;
	hostname: string;
	cpu_cores: number;
}

export interface Briefing {
	briefing_id: string;
	headline: string;
	mood: string;
	facts_count: number;
	narrative: string;
	timestamp: string;
}

export const getSystemInfo = () => callCommand<SystemInfo>('get_system_info');
export const generateHalvoBriefing = () => callCommand<Briefing>('generate_halvo_briefing');
