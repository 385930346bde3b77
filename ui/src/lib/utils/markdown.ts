import DOMPurify from 'dompurify';
import { marked } from 'marked';

/** Markdown to HTML for {@html}; the text may come from a language model, so the result is always sanitised. */
export function renderMarkdown(text: string): string {
	const html = marked.parse(text ?? '', { async: false, gfm: true, breaks: true });
	return DOMPurify.sanitize(html);
}
