import { afterEach, describe, expect, it, vi } from 'vitest';
import { DOWNLOAD_URL_LIFETIME_MS, downloadText } from './download';

afterEach(() => vi.useRealTimers());

// jsdom's Blob has no text(); its FileReader reads one.
function textOf(blob: Blob): Promise<string> {
	return new Promise((resolve, reject) => {
		const reader = new FileReader();
		reader.onload = () => resolve(String(reader.result));
		reader.onerror = () => reject(reader.error);
		reader.readAsText(blob);
	});
}

function watchDownloads() {
	const blobs: Blob[] = [];
	vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
		blobs.push(blob as Blob);
		return 'blob:halvorix://app/1';
	});
	const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
	const clicked: HTMLAnchorElement[] = [];
	vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
		clicked.push(this);
	});
	return { blobs, revoke, clicked };
}

describe('downloadText', () => {
	it('clicks a hidden link to the text under the given name', async () => {
		const { blobs, clicked } = watchDownloads();
		downloadText('Halvorix.lsrules', '{\n  "name": "x →"\n}', 'application/json');
		expect(clicked).toHaveLength(1);
		expect(clicked[0].download).toBe('Halvorix.lsrules');
		expect(clicked[0].href).toBe('blob:halvorix://app/1');
		expect(clicked[0].isConnected).toBe(false);
		expect(blobs[0].type).toBe('application/json');
		expect(await textOf(blobs[0])).toBe('{\n  "name": "x →"\n}');
	});

	it('lets the address go only once the shell has had time to ask where to save', () => {
		vi.useFakeTimers();
		const { revoke } = watchDownloads();
		downloadText('a.txt', 'a', 'text/plain');
		vi.advanceTimersByTime(DOWNLOAD_URL_LIFETIME_MS - 1);
		expect(revoke).not.toHaveBeenCalled();
		vi.advanceTimersByTime(1);
		expect(revoke).toHaveBeenCalledWith('blob:halvorix://app/1');
	});
});
