/** MP3 audio that arrives from the back end as Base64 text, and the browser pieces that play it (replaced in tests). */

export interface AudioLike {
	play(): Promise<void>;
	pause(): void;
	onended: (() => void) | null;
	onerror: (() => void) | null;
}

export interface AudioSeams {
	objectUrl(blob: Blob): string;
	revokeUrl(url: string): void;
	makeAudio(url: string): AudioLike;
}

export const browserAudio: AudioSeams = {
	objectUrl: (blob) => URL.createObjectURL(blob),
	revokeUrl: (url) => URL.revokeObjectURL(url),
	makeAudio: (url) => new Audio(url) as AudioLike
};

/** The bytes of a Base64 text (the back end's standard alphabet). */
export function base64Bytes(text: string): Uint8Array<ArrayBuffer> {
	return Uint8Array.from(atob(text), (char) => char.charCodeAt(0));
}

/** An MP3 blob from the back end's Base64 answer. */
export function mp3Blob(base64: string): Blob {
	return new Blob([base64Bytes(base64)], { type: 'audio/mpeg' });
}
