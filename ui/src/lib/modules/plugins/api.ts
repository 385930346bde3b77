/** The plugin manager's commands; answers stay untyped records until a page reads them. */
import { callCommand, type JsonRecord } from '$lib/api/channel';

export const getPlugins = () => callCommand<JsonRecord[]>('get_plugins');
export const uninstallPlugin = (pluginId: string) => callCommand<unknown>('uninstall_plugin', { pluginId });
export const togglePlugin = (pluginId: string, enabled: boolean) =>
	callCommand<unknown>('toggle_plugin', { pluginId, enabled });
export const getPluginInfo = (pluginId: string) => callCommand<JsonRecord>('get_plugin_info', { pluginId });
