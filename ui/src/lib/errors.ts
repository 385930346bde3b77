/** Command failures arrive as plain texts; anything else thrown is shown by its message. */
export function errorText(error: unknown): string {
	if (typeof error === 'string') return error;
	if (error instanceof Error) return error.message;
	return String(error);
}
