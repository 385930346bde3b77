import DOMPurify from 'dompurify';
import { marked } from 'marked';

/** Markdown to HTML for {@html}; the text may come from a language model, so the result is always sanitised. */
export function renderMarkdown(text: string): string {
	const html = marked.parse(text ?? '', { async: false, gfm: true, breaks: true });
	// Images and forms in model output could send what the page shows to any https host, and
	// inline styles could cover the window with a look-alike; neither is needed for an answer.
	return DOMPurify.sanitize(html, {
		FORBID_TAGS: ['img', 'form', 'input', 'button', 'textarea', 'select', 'style'],
		FORBID_ATTR: ['style']
	});
}
