import { derived } from 'svelte/store';
import { moduleStatusStore } from './moduleStatus';
import { threatAlertStore } from './threatAlerts';

export const unresolvedAlerts = derived(threatAlertStore, (alerts) => alerts.filter((alert) => !alert.resolved));

export const criticalAlerts = derived(unresolvedAlerts, (alerts) =>
	alerts.filter((alert) => alert.severity === 'critical' || alert.severity === 'high')
);

export const activeModules = derived(moduleStatusStore, (modules) =>
	modules.filter((module) => module.enabled && module.status === 'active')
);
