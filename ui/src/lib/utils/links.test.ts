import { describe, expect, it, vi } from 'vitest';
import { externalTarget, handleReplyClick } from './links';

describe('links in a reply', () => {
	it.each([
		['https://example.com/a?b=c', 'https://example.com/a?b=c'],
		['HTTP://example.com', 'HTTP://example.com'],
		[' https://example.com ', 'https://example.com'],
		['javascript:alert(1)', null],
		['data:text/html,x', null],
		['/settings', null],
		['#top', null],
		['mailto:a@b.c', null],
		['https://', null],
		[null, null]
	])('%s opens %s', (href, target) => {
		expect(externalTarget(href)).toBe(target);
	});

	function clickOn(html: string, selector: string, type = 'click') {
		const root = document.createElement('div');
		root.innerHTML = html;
		const open = vi.fn(() => Promise.resolve());
		const event = new MouseEvent(type, { bubbles: true, cancelable: true });
		root.addEventListener(type, (e) => handleReplyClick(e as MouseEvent, open));
		root.querySelector(selector)!.dispatchEvent(event);
		return { open, prevented: event.defaultPrevented };
	}

	it('hands a web link to the shell and never navigates', () => {
		const { open, prevented } = clickOn('<p><a href="https://example.com"><b>x</b></a></p>', 'b');
		expect(open).toHaveBeenCalledWith('https://example.com');
		expect(prevented).toBe(true);
	});

	it('leaves any other link inert', () => {
		for (const href of ['javascript:alert(1)', '/settings', 'file:///etc/passwd']) {
			const { open, prevented } = clickOn(`<a href="${href}">x</a>`, 'a');
			expect(open).not.toHaveBeenCalled();
			expect(prevented).toBe(true);
		}
	});

	it('does nothing with a middle click but stop it', () => {
		const { open, prevented } = clickOn('<a href="https://example.com">x</a>', 'a', 'auxclick');
		expect(open).not.toHaveBeenCalled();
		expect(prevented).toBe(true);
	});

	it('lets clicks outside links be', () => {
		const { open, prevented } = clickOn('<p>text</p>', 'p');
		expect(open).not.toHaveBeenCalled();
		expect(prevented).toBe(false);
	});
});
