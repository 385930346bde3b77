/** How the pages write byte counts and rates. */

const UNITS = ['Bytes', 'KB', 'MB', 'GB', 'TB', 'PB', 'EB', 'ZB', 'YB'];

/**
 * "0 Bytes", "1 KB", "1.5 MB": the largest unit of 1024 that leaves at least 1, two decimals at most
 * with trailing zeros dropped. Anything that is not a positive number counts as 0.
 */
export function formatBytes(value: number): string {
	if (!Number.isFinite(value) || value <= 0) return '0 Bytes';
	const unit = Math.min(UNITS.length - 1, Math.max(0, Math.floor(Math.log(value) / Math.log(1024))));
	return `${parseFloat((value / 1024 ** unit).toFixed(2))} ${UNITS[unit]}`;
}
