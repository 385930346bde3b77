/** What the updates card can truthfully say: this build has no place to look for a newer version. */
export const NO_UPDATE_SOURCE = 'No update source is configured, so Halvorix Suite cannot check for updates.';

export function versionLabel(version: string): string {
	return `v${version}`;
}
