/** Checks a typed command wrapper against the command catalogue by calling it over a fake shell. */
import { isDeepStrictEqual } from 'node:util';
import { sampleArguments, type CatalogueArgument, type CommandCatalogue } from './command-catalogue';
import { installFakeShell, payload, removeFakeShell } from './fake-shell';
import { countLabel } from '$lib/utils/wording';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Wrapper = (...args: any[]) => Promise<unknown>;

const ANSWER = { answeredBy: 'the fake back end' };

async function send(wrapper: Wrapper, args: unknown[]) {
	const shell = installFakeShell(() => ({ ok: ANSWER }));
	try {
		const answer = await wrapper(...args);
		return { messages: shell.messages.map(payload), answer };
	} finally {
		removeFakeShell();
	}
}

/** The command the wrapper sends, learnt by calling it without arguments. */
export async function commandOf(wrapper: Wrapper): Promise<string> {
	const { messages } = await send(wrapper, []);
	return String(messages[0]?.cmd);
}

const keyList = (keys: readonly string[]) => (keys.length > 0 ? keys.join(',') : '(none)');

/** Faults of one call that passes `given` as the leading parameters. */
async function callFaults(wrapper: Wrapper, cmd: string, args: readonly CatalogueArgument[], given: unknown[]) {
	const { messages, answer } = await send(wrapper, given);
	if (messages.length !== 1) return [`sends ${countLabel(messages.length, 'message')} for one call`];
	const { cmd: sentCmd, ...sent } = messages[0];
	const faults: string[] = [];
	if (sentCmd !== cmd) faults.push(`sends "${sentCmd}" when called with arguments, "${cmd}" without`);
	if (answer !== ANSWER) faults.push('does not answer what the back end answered');
	const keys = Object.keys(sent);
	const expected = args.map((argument) => argument.key);
	if (!isDeepStrictEqual(keys, expected)) faults.push(`sends the keys ${keyList(keys)} instead of ${keyList(expected)}`);
	args.forEach((argument, i) => {
		if (!(argument.key in sent)) return;
		const value = JSON.stringify(sent[argument.key]);
		if (i < given.length) {
			if (!isDeepStrictEqual(sent[argument.key], given[i]))
				faults.push(`sends ${value} as "${argument.key}" instead of its parameter ${i + 1}`);
		} else if (!argument.optional) {
			faults.push(`has no parameter for the required "${argument.key}"`);
		} else if (sent[argument.key] !== null) {
			// An undefined value would vanish from the JSON message and the key with it.
			faults.push(`sends ${value} instead of null for the omitted "${argument.key}"`);
		}
	});
	return faults;
}

/**
 * What is wrong with the wrapper: a command the catalogue does not list, more parameters than
 * arguments, or a call with every parameter that does not send exactly the catalogue's keys, in
 * order, with each parameter under its own key (and null for optional arguments it does not take).
 */
export async function wrapperFaults(wrapper: Wrapper, catalogue: CommandCatalogue): Promise<string[]> {
	const cmd = await commandOf(wrapper);
	const args = catalogue.get(cmd);
	if (!args) return [`sends "${cmd}", which the catalogue does not list`];
	const faults: string[] = [];
	if (wrapper.length > args.length) faults.push(`takes ${countLabel(wrapper.length, 'parameter')} for ${countLabel(args.length, 'argument')}`);
	for (const variant of [0, 1] as const) {
		const given = sampleArguments(args, variant).slice(0, wrapper.length);
		faults.push(...(await callFaults(wrapper, cmd, args, given)));
	}
	return [...new Set(faults)];
}

/** How many of the wrapper's last parameters stand for optional arguments, which a caller may leave out. */
export function omittableParameters(wrapper: Wrapper, args: readonly CatalogueArgument[]): number {
	let count = 0;
	for (let i = Math.min(wrapper.length, args.length) - 1; i >= 0 && args[i].optional; i--) count++;
	return count;
}

/** Faults of a call that leaves out every omittable parameter: each of those must go out as null. */
export async function omissionFaults(wrapper: Wrapper, catalogue: CommandCatalogue): Promise<string[]> {
	const cmd = await commandOf(wrapper);
	const args = catalogue.get(cmd);
	if (!args) return [`sends "${cmd}", which the catalogue does not list`];
	const given = sampleArguments(args, 0).slice(0, wrapper.length - omittableParameters(wrapper, args));
	return callFaults(wrapper, cmd, args, given);
}
