import type { HandleClientError } from '@sveltejs/kit';
import { installBridge } from '$lib/api/bridge';

// Before the router starts, so the first page's commands already find a channel and the token hash is gone.
installBridge();

export const handleError: HandleClientError = ({ error, message }) => {
	console.error(error);
	return { message };
};
