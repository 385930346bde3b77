// The map: what stands where, where Kit may walk and where monsters may appear.

import {
	BOSS_TILE,
	MAP_COLUMNS,
	MAP_ROWS,
	MAP_ROWS_TEXT,
	PEOPLE,
	SCREEN_HEIGHT,
	SCREEN_WIDTH,
	TILE,
	TILES,
	ZONES,
	type Person,
	type Tile,
	type Zone
} from './data';
import type { Direction } from './input';

export interface Point {
	x: number;
	y: number;
}

/** The tile code at a position, or undefined outside the map. */
export function tileAt(x: number, y: number): Tile | undefined {
	if (!Number.isInteger(x) || !Number.isInteger(y)) return undefined;
	if (x < 0 || y < 0 || x >= MAP_COLUMNS || y >= MAP_ROWS) return undefined;
	return Number(MAP_ROWS_TEXT[y][x]) as Tile;
}

export function isWalkable(x: number, y: number): boolean {
	const tile = tileAt(x, y);
	return tile !== undefined && TILES[tile].walkable;
}

export function allowsEncounters(x: number, y: number): boolean {
	const tile = tileAt(x, y);
	return tile !== undefined && TILES[tile].encounters;
}

/** The zones whose rows hold `row`, in the order they are tried. */
export function zonesAt(row: number): Zone[] {
	return ZONES.filter((zone) => row >= zone.firstRow && row <= zone.lastRow);
}

export function personAt(x: number, y: number): Person | undefined {
	return PEOPLE.find((person) => person.x === x && person.y === y);
}

export function isBossTile(x: number, y: number): boolean {
	return x === BOSS_TILE.x && y === BOSS_TILE.y;
}

const STEPS: Readonly<Record<Direction, Point>> = {
	up: { x: 0, y: -1 },
	down: { x: 0, y: 1 },
	left: { x: -1, y: 0 },
	right: { x: 1, y: 0 }
};

export function ahead(from: Point, facing: Direction): Point {
	return { x: from.x + STEPS[facing].x, y: from.y + STEPS[facing].y };
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The top-left pixel of the view that centres `centre` (in pixels), kept inside the map. */
export function cameraAt(centre: Point): Point {
	return {
		x: Math.round(clamp(centre.x - SCREEN_WIDTH / 2, 0, MAP_COLUMNS * TILE - SCREEN_WIDTH)),
		y: Math.round(clamp(centre.y - SCREEN_HEIGHT / 2, 0, MAP_ROWS * TILE - SCREEN_HEIGHT))
	};
}
