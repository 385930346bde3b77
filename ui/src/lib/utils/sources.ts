/**
 * Where a shown value comes from, said the same way on every page: the emulated Windows host
 * answers the Windows tools on this platform, a configured value is a setting and not a reading,
 * and what nothing measures is never shown as a figure.
 */
export const EMULATED_HOST_TITLE = 'Emulated Windows host:';
export const NOT_MEASURED = 'Not measured';
export const NEVER_RUN = 'Never';

/** A configured value, labelled as configuration: "90 days (configured)". */
export function configured(value: string): string {
	return `${value} (configured)`;
}

/** A figure that only exists once something measured it; otherwise "Not measured". */
export function measured<T>(value: T | null | undefined, format: (value: T) => string): string {
	return value === null || value === undefined ? NOT_MEASURED : format(value);
}
