/** The plugin commands the page calls and the records they answer. The page installs nothing. */
import { callCommand } from '$lib/api/channel';

export interface Plugin {
	id: string;
	name: string;
	version: string;
	description: string;
	author: string;
	homepage: string | null;
	category: string;
	enabled: boolean;
	installed_at: string;
	updated_at: string | null;
	permissions: string[];
	config: Record<string, unknown>;
	status: string;
}

export interface PluginInfo {
	plugin: Plugin;
	manifest: Pick<Plugin, 'name' | 'version' | 'description' | 'author' | 'homepage' | 'category' | 'permissions'> & {
		min_app_version: string;
		entry_point: string;
		config_schema: unknown;
	};
	health: { healthy: boolean; message: string; last_check: string; uptime_seconds: number };
	stats: { invocations: number; errors: number; avg_response_ms: number; last_invoked: string | null };
}

export const getPlugins = () => callCommand<Plugin[]>('get_plugins');
export const uninstallPlugin = (pluginId: string) => callCommand<boolean>('uninstall_plugin', { pluginId });
export const togglePlugin = (pluginId: string, enabled: boolean) =>
	callCommand<Plugin>('toggle_plugin', { pluginId, enabled });
export const getPluginInfo = (pluginId: string) => callCommand<PluginInfo>('get_plugin_info', { pluginId });
