/** What the console rows show: why an action it cannot carry out is disabled, what was never heard, and times in local form. */
export const UNAVAILABLE = {
	removeInstance: 'Not available: the console never removes instances',
	resetPassword: 'Not available: console users have no password',
	deleteUser: 'Not available: the console never removes users',
	disablePolicy: 'Not available: policies cannot be switched off',
	saveInstance: 'Not available: an instance keeps the configuration it was registered with',
	saveUser: 'Not available: a user keeps the role it was created with',
	savePolicy: 'Not available: a policy keeps the rules it was created with'
} as const;

export const localDateTime = (t: string) => new Date(t).toLocaleString();
export const localDate = (t: string) => new Date(t).toLocaleDateString();

/** An instance nothing has been heard from: no status update or heartbeat has arrived. */
export const NOT_CONTACTED = 'Not contacted';
export const NO_HEARTBEAT = 'None received';
