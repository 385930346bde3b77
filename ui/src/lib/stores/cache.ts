/** Request cache shared by every store, for the life of the page application. */

interface CacheEntry {
	data: unknown;
	timestamp: number;
}

export const DEFAULT_TTL = 2000;

const cache = new Map<string, CacheEntry>();
const inFlight = new Map<string, Promise<unknown>>();

/** Cached data younger than ttl, else the request already in flight for the key, else a new request. */
export function cachedRequest<T>(key: string, request: () => Promise<T>, ttl = DEFAULT_TTL): Promise<T> {
	const entry = cache.get(key);
	if (entry && Date.now() - entry.timestamp < ttl) return Promise.resolve(entry.data as T);

	const pending = inFlight.get(key);
	if (pending) return pending as Promise<T>;

	let started: Promise<T>;
	try {
		started = request();
	} catch (error) {
		started = Promise.reject(error);
	}
	// Failures are forgotten with the in-flight entry and never cached: the next caller asks again.
	// A request dropped by invalidate() while in flight answers its own callers but neither
	// fills the cache nor forgets the newer request that replaced it.
	const current = () => inFlight.get(key) === tracked;
	const tracked: Promise<T> = started.then(
		(data) => {
			if (current()) {
				cache.set(key, { data, timestamp: Date.now() });
				inFlight.delete(key);
			}
			return data;
		},
		(error: unknown) => {
			if (current()) inFlight.delete(key);
			throw error;
		}
	);
	inFlight.set(key, tracked);
	return tracked;
}

export function invalidate(...keys: string[]): void {
	for (const key of keys) {
		cache.delete(key);
		inFlight.delete(key);
	}
}

export function seedCache(key: string, data: unknown): void {
	cache.set(key, { data, timestamp: Date.now() });
}

export function clearCache(): void {
	cache.clear();
	inFlight.clear();
}
