import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

const FRAMEWORK_RUNTIME = /node_modules[\\/](svelte|@sveltejs[\\/]kit|esm-env|devalue|clsx)[\\/]/;

// The window opens on the dashboard inside the root layout: what those two import is needed
// before the first render.
const FIRST_RENDER_ROOTS = ['src/routes/+layout.svelte', 'src/routes/+page.svelte'].map((file) =>
	// Beside this file, wherever the build was started from.
	fileURLToPath(new URL(file, import.meta.url))
);

type ModuleInfo = { importedIds: readonly string[] };
type ChunkingContext = { getModuleInfo(id: string): ModuleInfo | null };

// Keyed by the root's record, which the bundler keeps for one chunking pass and renews for the next.
const firstRenderSets = new WeakMap<ModuleInfo, Set<string>>();

function firstRenderModules(context: ChunkingContext): Set<string> {
	const roots = FIRST_RENDER_ROOTS.map((id) => context.getModuleInfo(id));
	const key = roots.find((info) => info !== null);
	if (!key) return new Set();
	const known = firstRenderSets.get(key);
	if (known) return known;
	const found = new Set<string>();
	const pending = roots.flatMap((info) => info?.importedIds ?? []);
	for (let id = pending.pop(); id !== undefined; id = pending.pop()) {
		if (found.has(id)) continue;
		found.add(id);
		pending.push(...(context.getModuleInfo(id)?.importedIds ?? []));
	}
	firstRenderSets.set(key, found);
	return found;
}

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
				// for it instead of a dozen small ones on the path to the first paint. The same for
				// the layout's and the dashboard's own modules: some forty requests of a few hundred
				// bytes each, which on one busy core cost more than their bytes.
				codeSplitting: {
					groups: [
						{ name: 'runtime', test: FRAMEWORK_RUNTIME, priority: 1 },
						{
							name: (id: string, context: ChunkingContext) =>
								firstRenderModules(context).has(id) ? 'first-render' : null,
							debugName: 'first-render'
						}
					]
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
