import DOMPurify from 'dompurify';
import { Marked } from 'marked';

export interface MarkdownOptions {
	/**
	 * Raw HTML and images in the text are shown as their own source text, so the browser never
	 * parses an element the model wrote: even the sanitiser's inert parse of an event handler makes
	 * Chrome log a policy refusal.
	 */
	markupAsText?: boolean;
}

const SOURCE_ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const asSource = (text: string) => text.replace(/[&<>"']/g, (character) => SOURCE_ESCAPES[character]);

const formatted = new Marked();
const markupAsText = new Marked({
	renderer: {
		html: ({ text }) => asSource(text),
		image: ({ raw }) => asSource(raw)
	}
});

/** Markdown to HTML for {@html}; the text may come from a language model, so the result is always sanitised. */
export function renderMarkdown(text: string, options: MarkdownOptions = {}): string {
	const parser = options.markupAsText ? markupAsText : formatted;
	const html = parser.parse(text ?? '', { async: false, gfm: true, breaks: true });
	// Images and forms in model output could send what the page shows to any https host, and
	// inline styles could cover the window with a look-alike; neither is needed for an answer.
	return DOMPurify.sanitize(html, {
		FORBID_TAGS: ['img', 'form', 'input', 'button', 'textarea', 'select', 'style'],
		FORBID_ATTR: ['style']
	});
}
