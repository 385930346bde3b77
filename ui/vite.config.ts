import { availableParallelism } from 'node:os';
import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

const FRAMEWORK_RUNTIME = /node_modules[\\/](svelte|@sveltejs[\\/]kit|esm-env|devalue|clsx)[\\/]/;

export default defineConfig({
	plugins: [tailwindcss(), sveltekit()],
	// Component tests mount into jsdom, so Svelte must resolve to its browser build there.
	resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
	build: {
		// The C++ shell embeds every file; inlined data: assets would bypass its media-type and hash rules.
		assetsInlineLimit: 0,
		rolldownOptions: {
			output: {
				// Every page needs the whole framework runtime before its first render: one request
				// for it instead of a dozen small ones on the path to the first paint.
				codeSplitting: {
					groups: [{ name: 'runtime', test: FRAMEWORK_RUNTIME }]
				}
			}
		}
	},
	test: {
		environment: 'jsdom',
		include: ['src/**/*.test.ts', 'tests/**/*.test.ts', 'scripts/**/*.test.ts'],
		restoreMocks: true,
		// A worker per core: the main process mostly waits for them, and the default of one fewer
		// leaves a machine of two cores running the files one at a time.
		maxWorkers: availableParallelism()
	}
});
