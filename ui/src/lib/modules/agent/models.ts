/** What the Copilot page shows of a model: its family's label, icon and colour, its size, and the times of messages. */
import type { LocalModel } from './api';

export type FamilyIcon = 'brain' | 'zap' | 'code' | 'image' | 'cpu' | 'terminal';

export interface ModelFamily {
	/** The family's label ("Mistral Large"), or the model's own name when no family matches. */
	label: string;
	/** The name an assistant message's header shows. */
	branded: string;
	icon: FamilyIcon;
	/** Text and border classes in the family's colour. */
	colour: string;
	/** The text classes alone, for text and icons without a border. */
	text: string;
}

const FAMILIES: readonly (Omit<ModelFamily, 'text'> & { key: string })[] = [
	{ key: 'mistral-large', label: 'Mistral Large', branded: 'HALVO Deep · Mistral Large', icon: 'brain', colour: 'text-orange-800 dark:text-orange-400 border-orange-400' },
	{ key: 'ministral', label: 'Ministral', branded: 'HALVO Swift · Ministral', icon: 'zap', colour: 'text-yellow-800 dark:text-yellow-400 border-yellow-400' },
	{ key: 'devstral', label: 'Devstral', branded: 'HALVO Code · Devstral', icon: 'code', colour: 'text-emerald-800 dark:text-emerald-400 border-emerald-400' },
	{ key: 'pixtral', label: 'Pixtral', branded: 'HALVO Vision · Pixtral', icon: 'image', colour: 'text-violet-800 dark:text-violet-400 border-violet-400' },
	{ key: 'mixtral', label: 'Mixtral', branded: 'HALVO Mixture · Mixtral', icon: 'cpu', colour: 'text-blue-800 dark:text-blue-400 border-blue-400' },
	{ key: 'codestral', label: 'Codestral', branded: 'HALVO Forge · Codestral', icon: 'terminal', colour: 'text-cyan-800 dark:text-cyan-400 border-cyan-400' }
];

const FAMILY_MARKS = ['mistral', 'mixtral', 'ministral', 'codestral', 'devstral', 'pixtral'];

/** The colour's text classes without its border. */
function textClasses(colour: string): string {
	return colour
		.split(' ')
		.filter((name) => !name.startsWith('border-'))
		.join(' ');
}

/** The first row whose key the lower-cased name contains; otherwise the name itself with the brain and orange. */
export function modelFamily(name: string): ModelFamily {
	const lower = name.toLowerCase();
	const row = FAMILIES.find((family) => lower.includes(family.key));
	if (row) return { label: row.label, branded: row.branded, icon: row.icon, colour: row.colour, text: textClasses(row.colour) };
	const colour = 'text-orange-800 dark:text-orange-400 border-orange-400';
	return { label: name, branded: `HALVO · ${name}`, icon: 'brain', colour, text: textClasses(colour) };
}

/** The models of the Mistral family, in the order the status lists them. */
export function familyModels(models: readonly LocalModel[]): LocalModel[] {
	return models.filter((model) => FAMILY_MARKS.some((mark) => model.name.toLowerCase().includes(mark)));
}

const MiB = 1024 * 1024;
const GiB = 1024 * MiB;

/** "Cloud" for no size; "4.1 GB" from one gibibyte up; "512 MB" below. */
export function formatModelSize(size: number | null | undefined): string {
	if (!size) return 'Cloud';
	if (size >= GiB) return `${(size / GiB).toFixed(1)} GB`;
	return `${(size / MiB).toFixed(0)} MB`;
}

/** "just now" under a minute, then "5m ago" under an hour, then "3h ago". */
export function messageAge(timestamp: string, now: number = Date.now()): string {
	const seconds = Math.floor((now - new Date(timestamp).getTime()) / 1000);
	if (seconds < 60) return 'just now';
	const minutes = Math.floor(seconds / 60);
	if (minutes < 60) return `${minutes}m ago`;
	return `${Math.floor(minutes / 60)}h ago`;
}

const SPEECH_LIMIT = 2000;

/** The reply as it is read aloud: no Markdown marks, at most 2,000 characters. */
export function speechText(content: string): string {
	return Array.from(content.replace(/[#*`_~>[\]()]/g, ''))
		.slice(0, SPEECH_LIMIT)
		.join('');
}

/**
 * The model a loaded status selects: its current model when that is a family model, else the first family
 * model; the selection as it was when the status is offline or offers no family model.
 */
export function selectedModelFor(connected: boolean, models: readonly LocalModel[], current: string, selected: string): string {
	const family = familyModels(models);
	if (!connected || family.length === 0) return selected;
	return family.some((model) => model.name === current) ? current : family[0].name;
}
