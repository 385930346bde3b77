/**
 * Links inside a rendered reply. A reply is written by a language model, so no link in it may move the
 * application's own window: http(s) links open in the default browser, every other link does nothing.
 */
import { openLink } from '$lib/api/shell';

const WEB_LINK = /^https?:\/\/[^\s]+$/i;

/** The address to open in the default browser for a link's href, or null when the link stays inert. */
export function externalTarget(href: string | null): string | null {
	if (!href) return null;
	const trimmed = href.trim();
	return WEB_LINK.test(trimmed) ? trimmed : null;
}

/** A click (or middle click) inside a reply: a link never navigates; an http(s) one is handed to the shell. */
export function handleReplyClick(event: MouseEvent, open: (url: string) => Promise<void> = openLink): void {
	const target = event.target instanceof Element ? event.target.closest('a') : null;
	if (!target) return;
	event.preventDefault();
	const url = externalTarget(target.getAttribute('href'));
	if (url && event.type === 'click') open(url).catch((error) => console.error('Failed to open link:', error));
}
