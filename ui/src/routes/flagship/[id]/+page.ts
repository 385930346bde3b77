// Any id reaches the page, which answers unknown ones itself; nothing to prerender per id.
export const prerender = false;
