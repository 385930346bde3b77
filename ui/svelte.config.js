import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// The C++ build gives each build folder its own output, so that several builds never write
// into one another's files; a plain `npm run build` writes to build/.
const output = process.env.HALVORIX_UI_OUT ?? 'build';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// A fixed stamp keeps every build of the same sources byte-identical, and with it the
		// start-up scripts' hashes in the embedded policy.
		version: { name: '1.0.0' },
		outDir: process.env.HALVORIX_UI_KIT_DIR ?? '.svelte-kit',
		// Absolute asset paths: a page shell served for "/scanner/" (the server drops the slash)
		// must still find its scripts.
		paths: { relative: false },
		adapter: adapter({
			pages: output,
			assets: output,
			// The shell answers unknown paths with index.html, the dashboard's prerendered shell, which
			// boots the router anywhere and preloads the dashboard's own chunks for a cold start at "/".
			// Kit requires a fallback for the routes it cannot prerender; the shell never asks for it.
			fallback: '200.html',
			precompress: false,
			strict: true
		})
	}
};

export default config;
