/** Saving a text the page made as a file, through the browser's own download. */

/** How long the file's address stays valid: the desktop shell first asks the user where to save it. */
export const DOWNLOAD_URL_LIFETIME_MS = 60_000;

/**
 * Offers `text` as a download named `name`. A browser saves it as it saves any download; the desktop
 * window's shell answers the download with a save dialog.
 */
export function downloadText(name: string, text: string, type: string): void {
	const url = URL.createObjectURL(new Blob([text], { type }));
	const link = document.createElement('a');
	link.href = url;
	link.download = name;
	link.style.display = 'none';
	document.body.appendChild(link);
	link.click();
	link.remove();
	setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}
