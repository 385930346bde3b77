/** Command failures arrive as plain texts; anything else thrown is shown by its message. */
export function errorText(error: unknown): string {
	if (typeof error === 'string') return error;
	if (error instanceof Error) return error.message;
	return String(error);
}

/** `prefix` and the failure, the prefix given once: a failure that already begins with it is shown as it is. */
export function prefixedErrorText(prefix: string, error: unknown): string {
	const text = errorText(error);
	return text.startsWith(prefix) ? text : prefix + text;
}
