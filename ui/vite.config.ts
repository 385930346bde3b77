import { availableParallelism } from 'node:os';
import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit()],
	// Component tests mount into jsdom, so Svelte must resolve to its browser build there.
	resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
	build: {
		// The C++ shell embeds every file; inlined data: assets would bypass its media-type and hash rules.
		assetsInlineLimit: 0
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
