import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import type { ChannelMessage } from '$lib/api/channel';
import { installFakeShell, removeFakeShell, type Reply } from '$lib/testing/fake-shell';

vi.mock('$app/paths', () => ({ base: '', asset: (path: string) => path }));

const { default: Agent } = await import('../../src/routes/agent/+page.svelte');

const model = (name: string, size: number | null = null) => ({ name, size, modified_at: null, digest: null });
const ONLINE = {
	connected: true,
	available_models: [model('llama3:8b', 1), model('ministral:8b', 5_000_000_000), model('mistral-large-3:675b')],
	current_model: 'mistral-large-3:675b',
	session_active: false
};

let component: ReturnType<typeof mount> | null = null;
let root: HTMLElement;

const byTestId = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const allByTestId = (id: string) => [...root.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
const text = (element: HTMLElement | null | undefined) => element?.textContent?.replace(/\s+/g, ' ').trim();

interface ShellRequest {
	facility: string;
	request: { event?: string; handler?: number; path?: string };
}

/** Mounts the page over a fake shell that answers commands with `answer` and keeps the event handlers. */
function render(answer: (message: ChannelMessage) => Reply) {
	const handlers = new Map<string, number>();
	const shell = installFakeShell((message) => {
		if (message.cmd !== '__halvorix_shell__') return answer(message);
		const { facility, request } = message as unknown as ShellRequest;
		if (facility === 'listen') handlers.set(request.event!, request.handler!);
		return { ok: facility === 'listen' ? handlers.size : null };
	});
	root = document.createElement('div');
	document.body.appendChild(root);
	component = mount(Agent, { target: root });
	flushSync();
	const emit = (event: string, payload: unknown) => {
		const fn = (window as unknown as Record<string, (value: unknown) => void>)[`_${handlers.get(event)}`];
		fn({ event, id: 1, payload });
		flushSync();
	};
	const shellRequests = () =>
		shell.messages.filter((m) => m.cmd === '__halvorix_shell__').map((m) => m as unknown as ShellRequest);
	return { shell, emit, handlers, shellRequests };
}

function type(field: HTMLElement | null, value: string) {
	(field as HTMLInputElement).value = value;
	field!.dispatchEvent(new Event('input'));
	flushSync();
}

beforeEach(() => {
	document.body.innerHTML = '';
});
afterEach(() => {
	if (component) unmount(component);
	component = null;
	removeFakeShell();
	vi.restoreAllMocks();
});

describe('copilot page', () => {
	it('shows offline with the message box and the first three cards disabled', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		render((m) => (m.cmd === 'get_agent_status' ? { err: 'Ollama not running. Start with: ollama serve' } : { ok: false }));
		await vi.waitFor(() => expect(text(byTestId('agent-status'))).toBe('Offline'));
		expect(document.title).toBe('Halvorix AI Copilot');
		const input = byTestId('message-input') as HTMLTextAreaElement;
		expect(input.disabled).toBe(true);
		expect(input.placeholder).toBe('Connect to a Mistral endpoint to start');
		for (const id of ['threats', 'firewall', 'downloads'])
			expect((byTestId(`quick-card-${id}`) as HTMLButtonElement).disabled).toBe(true);
		expect(byTestId('quick-card-investigation')!.getAttribute('href')).toBe('/investigation');
		expect(byTestId('model-bar')).toBeNull();
		byTestId('toggle-settings')!.click();
		flushSync();
		expect(text(byTestId('status-line'))).toBe('Add your Halvorix API key above to connect');
	});

	it('shows online with the model bar, the settings panel and its models', async () => {
		render((m) => ({ ok: m.cmd === 'get_agent_status' ? ONLINE : false }));
		await vi.waitFor(() => expect(text(byTestId('agent-status'))).toBe('Online'));
		expect(allByTestId('model-option').map(text)).toEqual(['Ministral (4.7 GB)', 'Mistral Large (Cloud)']);
		expect(allByTestId('model-option')[1].getAttribute('aria-pressed')).toBe('true');
		allByTestId('model-option')[0].click();
		flushSync();
		expect(text(byTestId('input-footer'))).toBe('Ministral | Streaming enabled | Shift+Enter for new line');
		byTestId('toggle-settings')!.click();
		flushSync();
		const options = [...(byTestId('default-model') as HTMLSelectElement).options].map((o) => o.textContent?.trim());
		expect(options).toEqual(['Ministral — ministral:8b (4.7 GB)', 'Mistral Large — mistral-large-3:675b (Cloud)']);
		expect(text(byTestId('status-line'))).toBe('2 models available');
		byTestId('streaming-switch')!.click();
		flushSync();
		expect(text(byTestId('mode'))).toBe('Batch mode');
	});

	it('offers no Mistral model when the status has none, and sends turns without one', async () => {
		const { shell } = render((m) => {
			if (m.cmd === 'get_agent_status') return { ok: { ...ONLINE, available_models: [model('llama3:8b')], current_model: 'llama3:8b' } };
			if (m.cmd === 'chat_with_agent_stream') return undefined;
			return { ok: false };
		});
		await vi.waitFor(() => expect(text(byTestId('agent-status'))).toBe('Online'));
		expect(byTestId('model-bar')).toBeNull();
		byTestId('toggle-settings')!.click();
		flushSync();
		expect(text(byTestId('default-model'))).toBe('No Mistral models available');
		type(byTestId('message-input'), 'hello');
		byTestId('send')!.click();
		flushSync();
		const sent = shell.messages.find((m) => m.cmd === 'chat_with_agent_stream')!;
		expect(sent.message).toBe('hello');
		expect(sent.model).toBe(null);
	});

	it('grows a streamed reply in place and renders it safely', async () => {
		const { emit, shellRequests } = render((m) => {
			if (m.cmd === 'get_agent_status') return { ok: ONLINE };
			if (m.cmd === 'chat_with_agent_stream') return undefined;
			return { ok: false };
		});
		await vi.waitFor(() => expect(text(byTestId('agent-status'))).toBe('Online'));
		await vi.waitFor(() => expect(shellRequests().filter((r) => r.facility === 'listen')).toHaveLength(2));
		type(byTestId('message-input'), 'audit me');
		(byTestId('message-input') as HTMLTextAreaElement).dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
		flushSync();
		expect(text(byTestId('analyzing'))).toBe('Analyzing...');
		expect(text(byTestId('streaming-badge'))).toBe('Mistral Large');
		emit('agent-stream', { content: 'See [docs](https://example.com/d) and [x](javascript:alert(1)) ', done: false, model: 'mistral-large-latest' });
		emit('agent-stream', { content: '<img src="https://evil.example/p.png" onerror="alert(1)">done', done: false, model: '' });
		const reply = allByTestId('message-content')[1];
		expect(reply.querySelector('img')).toBeNull();
		expect(reply.innerHTML).not.toMatch(/onerror|javascript:|evil\.example/);
		expect(byTestId('stream-cursor')).not.toBeNull();
		emit('agent-stream-done', { content: '', done: true, model: 'mistral-large-latest' });
		expect(byTestId('stream-cursor')).toBeNull();
		expect(text(byTestId('message-model'))).toContain('Mistral Large');
		expect((byTestId('message-input') as HTMLTextAreaElement).disabled).toBe(false);

		const links = [...reply.querySelectorAll('a')];
		const clicked = links.map((link) => {
			const event = new MouseEvent('click', { bubbles: true, cancelable: true });
			link.dispatchEvent(event);
			return event.defaultPrevented;
		});
		expect(clicked.every(Boolean)).toBe(true);
		await vi.waitFor(() =>
			expect(shellRequests().filter((r) => r.facility === 'open_link').map((r) => r.request.path)).toEqual(['https://example.com/d'])
		);
	});

	it('starts empty and stops listening when left', async () => {
		const { shellRequests } = render((m) => ({ ok: m.cmd === 'get_agent_status' ? ONLINE : false }));
		await vi.waitFor(() => expect(shellRequests().filter((r) => r.facility === 'listen')).toHaveLength(2));
		expect(byTestId('empty-chat')).not.toBeNull();
		unmount(component!);
		component = null;
		expect(shellRequests().filter((r) => r.facility === 'unlisten').map((r) => r.request.event)).toEqual(['agent-stream', 'agent-stream-done']);
	});
});
