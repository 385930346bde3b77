/** The three API-key rows of the settings page: their commands, texts and badges. */
import {
	deleteElevenlabsApiKey,
	deleteMistralApiKey,
	deleteOllamaApiKey,
	hasElevenlabsApiKey,
	hasMistralApiKey,
	hasOllamaApiKey,
	storeElevenlabsApiKey,
	storeMistralApiKey,
	storeOllamaApiKey
} from './api';

export type KeyId = 'mistral' | 'ollama' | 'elevenlabs';

/** The host of the Mistral API that the assistant's requests go to, as the Mistral row names it. */
export const MISTRAL_API_HOST = 'api.mistral.ai';

export interface KeyRow {
	id: KeyId;
	title: string;
	blurb: string;
	placeholder: string;
	keyPage: string;
	/** Storing or removing this key can change which provider the assistant uses. */
	choosesProvider: boolean;
	has(): Promise<boolean>;
	store(apiKey: string): Promise<unknown>;
	remove(): Promise<unknown>;
	messages: { saved: string; saveFailed: string; removed: string; removeFailed: string };
}

function messagesFor(service: string) {
	return {
		saved: `${service} API key saved securely.`,
		saveFailed: `Failed to save ${service} key.`,
		removed: `${service} API key removed.`,
		removeFailed: `Failed to remove ${service} key.`
	};
}

export const KEY_ROWS: readonly KeyRow[] = [
	{
		id: 'mistral',
		title: 'Mistral API Key',
		blurb: `Direct access via ${MISTRAL_API_HOST} — `,
		placeholder: 'Enter your Mistral API key...',
		keyPage: 'https://console.mistral.ai/api-keys',
		choosesProvider: true,
		has: hasMistralApiKey,
		store: storeMistralApiKey,
		remove: deleteMistralApiKey,
		messages: messagesFor('Mistral')
	},
	{
		id: 'ollama',
		title: 'Ollama Cloud API Key',
		blurb: 'Mistral models via Ollama Cloud — ',
		placeholder: 'Enter your Ollama Cloud API key...',
		keyPage: 'https://ollama.com/settings/keys',
		choosesProvider: true,
		has: hasOllamaApiKey,
		store: storeOllamaApiKey,
		remove: deleteOllamaApiKey,
		messages: messagesFor('Ollama')
	},
	{
		id: 'elevenlabs',
		title: 'ElevenLabs Voice API Key',
		blurb: 'Enables voice narration for HALVO briefings & Investigation Dossier — ',
		placeholder: 'Enter your ElevenLabs API key...',
		keyPage: 'https://elevenlabs.io/app/settings/api-keys',
		choosesProvider: false,
		has: hasElevenlabsApiKey,
		store: storeElevenlabsApiKey,
		remove: deleteElevenlabsApiKey,
		messages: messagesFor('ElevenLabs')
	}
];

export const UNKNOWN_PROVIDER = 'unknown';

/** The card's provider badge, or null before the provider is known. */
export function providerBadge(provider: string): string | null {
	if (provider === UNKNOWN_PROVIDER) return null;
	if (provider === 'mistral') return 'Mistral API';
	if (provider === 'ollama-cloud') return 'Ollama Cloud';
	return 'Ollama Local';
}

/** Only the Mistral API's badge is filled; the Ollama ones are outlined. */
export function providerBadgeFilled(provider: string): boolean {
	return provider === 'mistral';
}

/** A stored key's badge: the Ollama key is only "Active" while Ollama Cloud is the provider. */
export function storedKeyBadge(id: KeyId, provider: string): { text: string; active: boolean } {
	if (id === 'ollama' && provider !== 'ollama-cloud') return { text: 'Stored', active: false };
	return { text: 'Active', active: true };
}
