/** What the dashboard asks once on mount: the host facts and which assistant keys are stored. */
import { sendCommand } from '$lib/api/channel';
import { getSystemInfo, type SystemInfo } from './api';

export async function loadSystemInfo(): Promise<SystemInfo | null> {
	try {
		return await getSystemInfo();
	} catch (error) {
		console.error('Failed to load system info:', error);
		return null;
	}
}

export interface KeyFlags {
	voice: boolean;
	ai: boolean;
}

type Send = <T>(cmd: string) => Promise<T>;

/** One check after another; any failure ends the checks silently with both flags false. */
export async function loadKeyFlags(send: Send = (cmd) => sendCommand(cmd)): Promise<KeyFlags> {
	try {
		const voice = (await send<boolean>('has_elevenlabs_api_key')) === true;
		const mistral = await send<boolean>('has_mistral_api_key');
		const ollama = await send<boolean>('has_ollama_api_key');
		return { voice, ai: mistral === true || ollama === true };
	} catch {
		return { voice: false, ai: false };
	}
}
