/** The settings record's commands, and those of the assistant keys the settings page manages. */
import { callCommand } from '$lib/api/channel';

export interface ModulesEnabled {
	[module: string]: boolean;
}

export interface AppSettings {
	theme: string;
	auto_start: boolean;
	real_time_protection: boolean;
	auto_update: boolean;
	notifications_enabled: boolean;
	scan_on_startup: boolean;
	modules_enabled: ModulesEnabled;
}

export const getSettings = () => callCommand<AppSettings>('get_settings');
export const updateSettings = (settings: AppSettings) => callCommand<AppSettings>('update_settings', { settings });

export const storeOllamaApiKey = (apiKey: string) => callCommand<unknown>('store_ollama_api_key', { apiKey });
export const hasOllamaApiKey = () => callCommand<boolean>('has_ollama_api_key');
export const deleteOllamaApiKey = () => callCommand<unknown>('delete_ollama_api_key');
export const storeMistralApiKey = (apiKey: string) => callCommand<unknown>('store_mistral_api_key', { apiKey });
export const hasMistralApiKey = () => callCommand<boolean>('has_mistral_api_key');
export const deleteMistralApiKey = () => callCommand<unknown>('delete_mistral_api_key');
export const storeElevenlabsApiKey = (apiKey: string) => callCommand<unknown>('store_elevenlabs_api_key', { apiKey });
export const hasElevenlabsApiKey = () => callCommand<boolean>('has_elevenlabs_api_key');
export const deleteElevenlabsApiKey = () => callCommand<unknown>('delete_elevenlabs_api_key');
export const getAiProvider = () => callCommand<string>('get_ai_provider');
