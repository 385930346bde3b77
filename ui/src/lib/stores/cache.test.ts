import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '$lib/testing/fake-shell';
import { cachedRequest, clearCache, invalidate } from './cache';
import { securityScoreStore } from './securityScore';

const SCORE = { score: 80, grade: 'B', breakdown: {}, improvements: [] };

beforeEach(() => {
	vi.useFakeTimers();
	clearCache();
});

afterEach(() => {
	vi.useRealTimers();
	removeFakeShell();
});

describe('cachedRequest', () => {
	it.each([
		[0, 1],
		[1_999, 1],
		[2_000, 2],
		[2_500, 2]
	])('a second call %i ms after the first makes %i request(s) in total', async (after, expected) => {
		const request = vi.fn(async () => 'data');
		await cachedRequest('k', request);
		vi.advanceTimersByTime(after);
		await expect(cachedRequest('k', request)).resolves.toBe('data');
		expect(request).toHaveBeenCalledTimes(expected);
	});

	it('honours a ttl given by the caller', async () => {
		const request = vi.fn(async () => 1);
		await cachedRequest('k', request, 10_000);
		vi.advanceTimersByTime(5_000);
		await cachedRequest('k', request, 10_000);
		await cachedRequest('k', request, 1_000);
		expect(request).toHaveBeenCalledTimes(2);
	});

	it('shares one request in flight between concurrent callers', async () => {
		let finish!: (value: string) => void;
		const request = vi.fn(() => new Promise<string>((resolve) => (finish = resolve)));
		const a = cachedRequest('k', request);
		const b = cachedRequest('k', request);
		expect(request).toHaveBeenCalledTimes(1);
		finish('shared');
		await expect(Promise.all([a, b])).resolves.toEqual(['shared', 'shared']);
	});

	it('keeps keys apart', async () => {
		const request = vi.fn(async () => 'x');
		await Promise.all([cachedRequest('a', request), cachedRequest('b', request)]);
		expect(request).toHaveBeenCalledTimes(2);
	});

	it.each([
		['rejects', () => Promise.reject(new Error('boom'))],
		[
			'throws before returning a promise',
			() => {
				throw new Error('boom');
			}
		]
	])('never caches a request that %s', async (_how, failing) => {
		await expect(cachedRequest('k', failing as () => Promise<string>)).rejects.toThrow('boom');
		const retry = vi.fn(async () => 'ok');
		await expect(cachedRequest('k', retry)).resolves.toBe('ok');
		expect(retry).toHaveBeenCalledTimes(1);
	});

	it('asks again once the entry is invalidated', async () => {
		const request = vi.fn(async () => 1);
		await cachedRequest('k', request);
		invalidate('k');
		await cachedRequest('k', request);
		expect(request).toHaveBeenCalledTimes(2);
	});
});

describe('invalidating while a request is in flight', () => {
	it('lets the old request answer its callers without caching it or dropping the new one', async () => {
		let finishOld!: (value: string) => void;
		const old = vi.fn(() => new Promise<string>((resolve) => (finishOld = resolve)));
		const oldAnswer = cachedRequest('module_statuses', old);
		invalidate('module_statuses');
		let finishNew!: (value: string) => void;
		const fresh = vi.fn(() => new Promise<string>((resolve) => (finishNew = resolve)));
		const newAnswer = cachedRequest('module_statuses', fresh);
		finishOld('stale');
		expect(await oldAnswer).toBe('stale');
		// The newer request is still the one in flight: a third caller joins it.
		const joined = cachedRequest('module_statuses', vi.fn(async () => 'third'));
		finishNew('fresh');
		expect(await newAnswer).toBe('fresh');
		expect(await joined).toBe('fresh');
		expect(await cachedRequest('module_statuses', vi.fn(async () => 'later'))).toBe('fresh');
	});
});

describe('the security score through the cache', () => {
	it('two fetches within 2 s make one call; a third 2.5 s later makes a second', async () => {
		const shell = installFakeShell(() => ({ ok: SCORE }));
		await securityScoreStore.fetch();
		vi.advanceTimersByTime(1_500);
		await securityScoreStore.fetch();
		expect(shell.count('get_security_score')).toBe(1);
		vi.advanceTimersByTime(2_500);
		await expect(securityScoreStore.fetch()).resolves.toEqual(SCORE);
		expect(shell.count('get_security_score')).toBe(2);
	});

	it('a failed fetch is not cached: the next fetch asks the back end again at once', async () => {
		let fail = true;
		const shell = installFakeShell(() => (fail ? { err: 'down' } : { ok: SCORE }));
		vi.spyOn(console, 'error').mockImplementation(() => undefined);
		await expect(securityScoreStore.fetch()).resolves.toBeNull();
		fail = false;
		await expect(securityScoreStore.fetch()).resolves.toEqual(SCORE);
		expect(shell.count('get_security_score')).toBe(2);
	});

	it('forceRefresh bypasses a fresh entry and re-seeds it', async () => {
		let score = 70;
		const shell = installFakeShell(() => ({ ok: { ...SCORE, score } }));
		await securityScoreStore.fetch();
		score = 85;
		await expect(securityScoreStore.forceRefresh()).resolves.toMatchObject({ score: 85 });
		await expect(securityScoreStore.fetch()).resolves.toMatchObject({ score: 85 });
		expect(shell.count('get_security_score')).toBe(2);
	});
});
