/**
 * The back end's command catalogue, tests/fixtures/commands.tsv: the C++ tests check the registered
 * commands against it, and the page's wrappers are checked against the same file.
 */
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export interface CatalogueArgument {
	key: string;
	/** The type without its "optional" prefix, e.g. "text list". */
	type: string;
	optional: boolean;
}

/** Each command's arguments, in the order the catalogue lists them. */
export type CommandCatalogue = ReadonlyMap<string, readonly CatalogueArgument[]>;

const CATALOGUE_FILE = resolve(import.meta.dirname, '../../../../tests/fixtures/commands.tsv');

const HEADER = 'name\tmode\targuments';
const NO_ARGUMENTS = '-';
const OPTIONAL = 'optional ';

function parseArgument(text: string): CatalogueArgument {
	const colon = text.indexOf(':');
	if (colon <= 0 || colon === text.length - 1) throw new Error(`malformed catalogue argument "${text}"`);
	const type = text.slice(colon + 1);
	const optional = type.startsWith(OPTIONAL);
	return { key: text.slice(0, colon), type: optional ? type.slice(OPTIONAL.length) : type, optional };
}

export function parseCatalogue(text: string): CommandCatalogue {
	const [header, ...lines] = text.split(/\r?\n/).filter((line) => line !== '');
	// A changed layout must fail here rather than yield a catalogue that silently checks nothing.
	if (header !== HEADER) throw new Error(`unexpected catalogue header "${header}"`);
	const catalogue = new Map<string, readonly CatalogueArgument[]>();
	for (const line of lines) {
		const fields = line.split('\t');
		const [name, , args] = fields;
		if (fields.length !== 3 || !name || !args) throw new Error(`malformed catalogue line "${line}"`);
		if (catalogue.has(name)) throw new Error(`"${name}" is listed twice`);
		catalogue.set(name, args === NO_ARGUMENTS ? [] : args.split(',').map(parseArgument));
	}
	return catalogue;
}

export function readCommandCatalogue(): CommandCatalogue {
	return parseCatalogue(readFileSync(CATALOGUE_FILE, 'utf8'));
}

/** Two sets of samples: a wrapper that sends a fixed value instead of its parameter differs from one of them. */
export type Variant = 0 | 1;

const LIST = /^(?:list of (.+)|(.+) list)$/;
const MAP = /^(.+) map$/;
const INTEGER = /^[iu](?:8|16|32|64)$/;
// Records and enumerations named by the back end; the wrappers pass them on without reading them.
const NAMED_TYPE = /^[A-Z]\w*$/;

function sample(type: string, key: string, position: number, variant: Variant): unknown {
	const list = LIST.exec(type);
	if (list) return [sample(list[1] ?? list[2], key, position, variant)];
	const map = MAP.exec(type);
	if (map) return { [`${key} entry`]: sample(map[1], key, position, variant) };
	if (type === 'text') return `${key} #${variant}`;
	if (type === 'boolean') return variant === 0;
	// Numbered by position, so that two numbers of one command never look alike.
	if (INTEGER.test(type)) return 100 * (position + 1) + variant;
	if (type === 'datetime') return new Date(Date.UTC(2025, 0, 1 + variant)).toISOString();
	if (type === 'json' || NAMED_TYPE.test(type)) return { sample: key, variant };
	throw new Error(`no sample for the catalogue type "${type}"`);
}

/**
 * A value for each argument, of its catalogue type. Each value carries its key or position, so
 * that a wrapper that sends one parameter under another argument's key is told apart.
 */
export function sampleArguments(args: readonly CatalogueArgument[], variant: Variant): unknown[] {
	return args.map((argument, position) => sample(argument.type, argument.key, position, variant));
}
