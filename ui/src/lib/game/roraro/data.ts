// The game's fixed tables: the world, its people and monsters, Kit's skills, items and start values.

export const SCREEN_WIDTH = 256;
export const SCREEN_HEIGHT = 224;
export const TILE = 16;
export const MAP_COLUMNS = 30;
export const MAP_ROWS = 20;

export const Tile = {
	Grass: 0,
	Tree: 1,
	Path: 2,
	Water: 3,
	Flower: 4,
	Wall: 5,
	Floor: 6,
	Door: 7
} as const;
export type Tile = (typeof Tile)[keyof typeof Tile];

// Row 0 at the top, column 0 first. The house (columns 15 to 20, rows 6 to 10) has its door in
// the bottom wall at (19, 10) as well as at (19, 9), so that Kit can walk in from the south.
export const MAP_ROWS_TEXT: readonly string[] = [
	'111111111111111111111111111111',
	'100400100400100040010400001001',
	'104000000000000000000000000331',
	'100000022200040000000400033331',
	'140000220220000000000000333331',
	'100002200022000004000000330001',
	'104002000002000555555000000041',
	'100002000002000566665000000001',
	'104002000002000566665004000001',
	'100002200022000566675000000401',
	'140000220220000555575000000001',
	'100000022200000000000004000001',
	'100400002004000040000400004001',
	'104000002000000000000000000001',
	'100000002000400000400004000401',
	'100400022200000400000000040001',
	'100000220220000000004000000001',
	'140040000000400040000040004001',
	'100000000000000000000000000001',
	'111111111111111111111111111111'
];

export interface TileInfo {
	walkable: boolean;
	encounters: boolean;
}

export const TILES: Readonly<Record<Tile, TileInfo>> = {
	[Tile.Grass]: { walkable: true, encounters: true },
	[Tile.Tree]: { walkable: false, encounters: false },
	[Tile.Path]: { walkable: true, encounters: false },
	[Tile.Water]: { walkable: false, encounters: false },
	[Tile.Flower]: { walkable: true, encounters: true },
	[Tile.Wall]: { walkable: false, encounters: false },
	[Tile.Floor]: { walkable: true, encounters: false },
	[Tile.Door]: { walkable: true, encounters: false }
};

export interface Person {
	x: number;
	y: number;
	name: string;
	lines: readonly string[];
	healer: boolean;
	look: 'elder' | 'nurse' | 'scout';
}

export const PEOPLE: readonly Person[] = [
	{
		x: 17,
		y: 8,
		name: 'Elder Cat',
		lines: [
			'Meow... I mean, greetings, Kit.',
			'The MEGA VIRUS corrupted our network!',
			'Venture into the wild zones to train.',
			'Then seek the virus in the south...'
		],
		healer: false,
		look: 'elder'
	},
	{
		x: 17,
		y: 7,
		name: 'Nurse Whiskers',
		lines: ['*purrs softly*', 'You look tired, let me heal you!', '...HP and PP fully restored!'],
		healer: true,
		look: 'nurse'
	},
	{
		x: 8,
		y: 5,
		name: 'Scout Paws',
		lines: ["I've seen Rogue Firewalls up north...", 'And Buffer Overflows roam the south!', 'Be careful out there, Kit!'],
		healer: false,
		look: 'scout'
	}
];

export type MonsterShape = 'wall' | 'goblin' | 'blob' | 'mouse' | 'skull' | 'virus';

export interface MonsterKind {
	name: string;
	hp: number;
	atk: number;
	def: number;
	spd: number;
	exp: number;
	intro: string;
	colour: string;
	shape: MonsterShape;
}

export const MONSTERS: readonly MonsterKind[] = [
	{ name: 'Rogue Firewall', hp: 30, atk: 8, def: 4, spd: 5, exp: 12, intro: 'blocks your path!', colour: '#cc4444', shape: 'wall' },
	{ name: 'Spam Goblin', hp: 24, atk: 10, def: 3, spd: 8, exp: 10, intro: 'appeared!', colour: '#44cc44', shape: 'goblin' },
	{ name: 'Buffer Overflow', hp: 40, atk: 14, def: 6, spd: 6, exp: 18, intro: 'is leaking data!', colour: '#4488ff', shape: 'blob' },
	{ name: 'Trojan Mouse', hp: 45, atk: 16, def: 7, spd: 9, exp: 22, intro: 'snuck in!', colour: '#cc88cc', shape: 'mouse' },
	{ name: 'Kernel Panic', hp: 55, atk: 20, def: 9, spd: 4, exp: 30, intro: 'crashed the system!', colour: '#ff4444', shape: 'skull' }
];

export const BOSS: MonsterKind = {
	name: 'MEGA VIRUS',
	hp: 200,
	atk: 24,
	def: 10,
	spd: 7,
	exp: 100,
	intro: 'has AWOKEN!!',
	colour: '#ff0055',
	shape: 'virus'
};

export const BOSS_TILE = { x: 15, y: 17 } as const;

export interface Zone {
	firstRow: number;
	lastRow: number;
	monsters: readonly number[];
	chance: number;
}

// Tried in this order; rows 6 and 12 lie in two zones.
export const ZONES: readonly Zone[] = [
	{ firstRow: 1, lastRow: 6, monsters: [0, 1], chance: 0.07 },
	{ firstRow: 12, lastRow: 18, monsters: [2, 3, 4], chance: 0.09 },
	{ firstRow: 6, lastRow: 12, monsters: [0, 1, 2], chance: 0.03 }
];

export interface Skill {
	name: string;
	cost: number;
	min: number;
	max: number;
	heals: boolean;
}

export const SKILLS: readonly Skill[] = [
	{ name: 'Purr Blast', cost: 8, min: 20, max: 35, heals: false },
	{ name: 'Yarn Storm', cost: 15, min: 16, max: 28, heals: false },
	{ name: 'Cat Nap', cost: 12, min: 35, max: 55, heals: true }
];

export interface ItemKind {
	name: string;
	restores: 'hp' | 'pp';
	amount: number;
	count: number;
}

export const START_ITEMS: readonly ItemKind[] = [
	{ name: 'Tuna Can', restores: 'hp', amount: 30, count: 3 },
	{ name: 'Catnip', restores: 'pp', amount: 20, count: 2 },
	{ name: 'Milk', restores: 'hp', amount: 60, count: 1 }
];

export const START_PLAYER = {
	x: 8,
	y: 10,
	level: 1,
	exp: 0,
	next: 30,
	hp: 80,
	pp: 30,
	atk: 12,
	def: 8,
	spd: 10
} as const;

export const MAX_LEVEL = 10;

/** Seconds of each timed rule. */
export const TIMING = {
	bootFadeStart: 0.3,
	bootFade: 0.5,
	bootLength: 1.8,
	step: 0.2,
	encounterCooldown: 2,
	dialogueChar: 0.025,
	battleChar: 0.02,
	smashBanner: 1.5,
	levelUpBanner: 2.5,
	levelUpFade: 1,
	shake: 0.3
} as const;

/** Points per second of the rolling meters. */
export const ROLL_RATE = { kit: 40, monster: 50 } as const;
