/** The assistant's chat, model and session commands, and the records they answer. */
import { callCommand } from '$lib/api/channel';

export interface LocalModel {
	name: string;
	size: number | null;
	modified_at: string | null;
	digest: string | null;
}

export interface AgentStatus {
	connected: boolean;
	available_models: LocalModel[];
	current_model: string;
	session_active: boolean;
}

export interface OllamaConfig {
	base_url: string;
	api_key: string | null;
	default_model: string;
	fast_model: string;
	deep_model: string;
	timeout_secs: number;
}

export interface ChatMessage {
	role: string;
	content: string;
}

export interface AgentSession {
	id: string;
	created_at: string;
	messages: ChatMessage[];
	model: string;
	context: unknown;
}

/** The payload of "agent-stream" and "agent-stream-done". */
export interface StreamChunk {
	content: string;
	done: boolean;
	model: string;
}

export const getAgentModels = () => callCommand<LocalModel[]>('get_agent_models');
export const getAgentStatus = () => callCommand<AgentStatus>('get_agent_status');
export const configureAgent = (config: OllamaConfig) => callCommand<AgentStatus>('configure_agent', { config });
export const resetAgentClient = () => callCommand<string>('reset_agent_client');
export const startAgentSession = (model?: string | null) => callCommand<AgentSession>('start_agent_session', { model: model ?? null });
export const getAgentSession = () => callCommand<AgentSession | null>('get_agent_session');
export const clearAgentSession = () => callCommand<null>('clear_agent_session');
export const chatWithAgent = (message: string, model?: string | null) =>
	callCommand<string>('chat_with_agent', { message, model: model ?? null });
export const chatWithAgentStream = (message: string, model?: string | null) =>
	callCommand<string>('chat_with_agent_stream', { message, model: model ?? null });
export const scanDirectoryForAnalysis = (path: string) => callCommand<unknown>('scan_directory_for_analysis', { path });
/** The reply read aloud: MP3 audio as Base64 text. */
export const narrateDossier = (text: string, voiceId?: string | null) =>
	callCommand<string>('narrate_dossier', { text, voiceId: voiceId ?? null });
