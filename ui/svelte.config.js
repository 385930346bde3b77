import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// A fixed stamp keeps every build of the same sources byte-identical, and with it the
		// start-up scripts' hashes in the embedded policy.
		version: { name: '1.0.0' },
		adapter: adapter({
			pages: 'build',
			assets: 'build',
			// The shell answers unknown paths with index.html, so the fallback must boot the router anywhere.
			fallback: 'index.html',
			precompress: false,
			strict: true
		})
	}
};

export default config;
