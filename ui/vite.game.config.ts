import { defineConfig } from 'vite';

// The game is a classic script, not a module: every page shell loads it with a plain
// <script src="/roraro.js">. It is written into the page build's output after SvelteKit has
// written (and emptied) that folder, so that the asset table embeds it and hashes it.
const output = process.env.HALVORIX_UI_OUT ?? 'build';

export default defineConfig({
	publicDir: false,
	build: {
		outDir: output,
		emptyOutDir: false,
		copyPublicDir: false,
		sourcemap: false,
		lib: {
			entry: 'src/lib/game/roraro/entry.ts',
			formats: ['iife'],
			name: 'RorAro',
			fileName: () => 'roraro.js'
		}
	}
});
