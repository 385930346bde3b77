const UNITS = ['Bytes', 'KB', 'MB', 'GB', 'TB', 'PB', 'EB', 'ZB', 'YB'];

/** "0 Bytes", "1.5 KB", "1 GB": the largest unit of 1024 that is not above the count, at most two decimals. */
export function formatBytes(bytes: number): string {
	if (!Number.isFinite(bytes) || bytes <= 0) return '0 Bytes';
	const exponent = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), UNITS.length - 1);
	let power = Math.max(exponent, 0);
	// Floating-point logarithms can land one off at exact powers of 1024.
	if (power < UNITS.length - 1 && bytes >= 1024 ** (power + 1)) power += 1;
	if (power > 0 && bytes < 1024 ** power) power -= 1;
	const value = parseFloat((bytes / 1024 ** power).toFixed(2));
	return `${value} ${UNITS[power]}`;
}
