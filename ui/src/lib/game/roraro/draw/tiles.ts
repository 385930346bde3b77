// The map's tiles, 16 × 16 pixels each.

import { Tile, TILE } from '../data';
import { disc, rect } from './pixels';

export const GRASS = '#3c9a3c';
const GRASS_DARK = '#2e7d32';
const FLOWER_COLOURS = ['#ff5a6e', '#ffd800', '#ffffff', '#b58cff'];

/** A fixed scatter per tile, so that the grass does not flicker as the camera moves. */
const scatter = (column: number, row: number, salt: number) => ((column * 73856093) ^ (row * 19349663) ^ (salt * 83492791)) >>> 0;

function grass(ctx: CanvasRenderingContext2D, x: number, y: number, column: number, row: number): void {
	rect(ctx, x, y, TILE, TILE, GRASS);
	for (let i = 0; i < 3; i++) {
		const spot = scatter(column, row, i);
		const tx = x + (spot % 13) + 1;
		const ty = y + ((spot >> 4) % 12) + 2;
		rect(ctx, tx, ty, 1, 2, GRASS_DARK);
		rect(ctx, tx + 2, ty + 1, 1, 1, GRASS_DARK);
	}
}

function tree(ctx: CanvasRenderingContext2D, x: number, y: number, column: number, row: number): void {
	grass(ctx, x, y, column, row);
	rect(ctx, x + 6, y + 10, 4, 5, '#6b4423');
	disc(ctx, x + 8, y + 7, 6, '#1b5e20');
	disc(ctx, x + 7, y + 6, 4, '#2e7d32');
	rect(ctx, x + 5, y + 4, 2, 1, '#43a047');
}

function path(ctx: CanvasRenderingContext2D, x: number, y: number, column: number, row: number): void {
	rect(ctx, x, y, TILE, TILE, '#c8a064');
	for (let i = 0; i < 2; i++) {
		const spot = scatter(column, row, i + 7);
		rect(ctx, x + (spot % 14) + 1, y + ((spot >> 5) % 14) + 1, 2, 1, '#a88048');
	}
}

function water(ctx: CanvasRenderingContext2D, x: number, y: number, column: number, row: number, clock: number): void {
	rect(ctx, x, y, TILE, TILE, '#2464c8');
	// Ripples drift right and left in turn.
	const drift = Math.floor(clock * 6 + column * 3 + row * 5) % TILE;
	const ripple = (at: number, dy: number) => {
		const from = Math.max(0, at - 2);
		const to = Math.min(TILE, at + 3);
		rect(ctx, x + from, y + dy, to - from, 1, '#6ea8ff');
	};
	ripple(drift, 4);
	ripple((drift + 8) % TILE, 11);
	rect(ctx, x, y, TILE, 1, '#1c50a8');
}

function flower(ctx: CanvasRenderingContext2D, x: number, y: number, column: number, row: number): void {
	grass(ctx, x, y, column, row);
	const colour = FLOWER_COLOURS[scatter(column, row, 3) % FLOWER_COLOURS.length];
	rect(ctx, x + 7, y + 9, 1, 4, '#1b5e20');
	rect(ctx, x + 6, y + 6, 3, 3, colour);
	rect(ctx, x + 5, y + 7, 5, 1, colour);
	rect(ctx, x + 7, y + 5, 1, 5, colour);
	rect(ctx, x + 7, y + 7, 1, 1, '#ffb000');
}

function wall(ctx: CanvasRenderingContext2D, x: number, y: number, row: number): void {
	rect(ctx, x, y, TILE, TILE, '#7c7c8a');
	for (let course = 0; course < 4; course++) {
		rect(ctx, x, y + course * 4 + 3, TILE, 1, '#4e4e5a');
		const offset = (course + row) % 2 === 0 ? 3 : 11;
		rect(ctx, x + offset, y + course * 4, 1, 3, '#4e4e5a');
	}
}

function floor(ctx: CanvasRenderingContext2D, x: number, y: number): void {
	rect(ctx, x, y, TILE, TILE, '#b8844c');
	for (let plank = 0; plank < 4; plank++) rect(ctx, x, y + plank * 4 + 3, TILE, 1, '#946434');
}

function door(ctx: CanvasRenderingContext2D, x: number, y: number): void {
	floor(ctx, x, y);
	rect(ctx, x + 2, y, 12, TILE, '#6b3f1f');
	rect(ctx, x + 3, y + 1, 10, 14, '#8a5a30');
	rect(ctx, x + 10, y + 8, 2, 2, '#ffd800');
}

export function drawTile(ctx: CanvasRenderingContext2D, tile: Tile, x: number, y: number, column: number, row: number, clock: number): void {
	switch (tile) {
		case Tile.Grass:
			return grass(ctx, x, y, column, row);
		case Tile.Tree:
			return tree(ctx, x, y, column, row);
		case Tile.Path:
			return path(ctx, x, y, column, row);
		case Tile.Water:
			return water(ctx, x, y, column, row, clock);
		case Tile.Flower:
			return flower(ctx, x, y, column, row);
		case Tile.Wall:
			return wall(ctx, x, y, row);
		case Tile.Floor:
			return floor(ctx, x, y);
		case Tile.Door:
			return door(ctx, x, y);
	}
}
