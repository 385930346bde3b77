import type { ModuleState, ModuleStatus } from '$lib/stores/api';

const DOT_CLASSES: Record<ModuleState, string> = {
	active: 'bg-neon-green',
	inactive: 'bg-muted-foreground/40',
	warning: 'bg-cyber-yellow',
	error: 'bg-cyber-red',
	// A running scan still protects: it looks active and pulses.
	scanning: 'bg-neon-green animate-pulse'
};

export function statusDotClass(status: ModuleState): string {
	return DOT_CLASSES[status] ?? DOT_CLASSES.inactive;
}

/** The dashboard is not a module, so it never gets a dot even if a record shares its name. */
export function statusFor(entryId: string, statuses: readonly ModuleStatus[]): ModuleState | null {
	if (entryId === 'dashboard') return null;
	return statuses.find((record) => record.name === entryId)?.status ?? null;
}
