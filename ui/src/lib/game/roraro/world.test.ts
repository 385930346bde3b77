// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MAP_COLUMNS, MAP_ROWS, MAP_ROWS_TEXT, Tile } from './data';
import { allowsEncounters, cameraAt, isWalkable, tileAt, zonesAt } from './world';

describe('the map', () => {
	it('is 30 columns by 20 rows of known tiles', () => {
		expect(MAP_ROWS_TEXT).toHaveLength(MAP_ROWS);
		for (const row of MAP_ROWS_TEXT) expect(row).toMatch(new RegExp(`^[0-7]{${MAP_COLUMNS}}$`));
	});

	it.each([
		['grass', 8, 10, Tile.Grass, true, true],
		['a tree of the border', 0, 0, Tile.Tree, false, false],
		['a tree inside', 6, 1, Tile.Tree, false, false],
		['the path', 8, 11, Tile.Path, true, false],
		['water', 27, 3, Tile.Water, false, false],
		['a flower', 3, 1, Tile.Flower, true, true],
		['the house wall', 15, 6, Tile.Wall, false, false],
		['the floor', 16, 7, Tile.Floor, true, false],
		['the door in the house', 19, 9, Tile.Door, true, false],
		['the door in the bottom wall', 19, 10, Tile.Door, true, false]
	])('%s at (%i, %i)', (_name, x, y, tile, walkable, encounters) => {
		expect(tileAt(x, y)).toBe(tile);
		expect(isWalkable(x, y)).toBe(walkable);
		expect(allowsEncounters(x, y)).toBe(encounters);
	});

	it.each([
		[-1, 5],
		[5, -1],
		[MAP_COLUMNS, 5],
		[5, MAP_ROWS],
		[2.5, 3]
	])('is not walkable outside, at (%d, %d)', (x, y) => {
		expect(tileAt(x, y)).toBeUndefined();
		expect(isWalkable(x, y)).toBe(false);
		expect(allowsEncounters(x, y)).toBe(false);
	});

	it('keeps the rest of the bottom wall closed', () => {
		for (let x = 15; x <= 20; x++) if (x !== 19) expect(isWalkable(x, 10)).toBe(false);
	});
});

describe('encounter zones', () => {
	it.each([
		[0, []],
		[1, [0.07]],
		[5, [0.07]],
		[6, [0.07, 0.03]],
		[7, [0.03]],
		[11, [0.03]],
		[12, [0.09, 0.03]],
		[18, [0.09]],
		[19, []]
	])('row %i is in the zones of chance %j, in that order', (row, chances) => {
		expect(zonesAt(row).map((zone) => zone.chance)).toEqual(chances);
	});
});

describe('the camera', () => {
	it.each([
		['centred on Kit', { x: 200, y: 150 }, { x: 72, y: 38 }],
		['held at the top-left corner', { x: 8, y: 8 }, { x: 0, y: 0 }],
		['held at the bottom-right corner', { x: 30 * 16 - 8, y: 20 * 16 - 8 }, { x: 30 * 16 - 256, y: 20 * 16 - 224 }]
	])('is %s', (_name, centre, corner) => {
		expect(cameraAt(centre)).toEqual(corner);
	});
});
