// Drawing helpers that keep every edge on whole pixels.

export type Palette = Readonly<Record<string, string>>;

/** Draws a picture given as rows of palette letters; '.' is transparent. */
export function drawPicture(ctx: CanvasRenderingContext2D, rows: readonly string[], palette: Palette, x: number, y: number, mirror = false): void {
	rows.forEach((row, dy) => {
		for (let dx = 0; dx < row.length; dx++) {
			const colour = palette[row[mirror ? row.length - 1 - dx : dx]];
			if (!colour) continue;
			ctx.fillStyle = colour;
			ctx.fillRect(x + dx, y + dy, 1, 1);
		}
	});
}

/** A filled circle, one rectangle per row. */
export function disc(ctx: CanvasRenderingContext2D, cx: number, cy: number, r: number, colour: string): void {
	ctx.fillStyle = colour;
	for (let dy = -r; dy <= r; dy++) {
		const half = Math.floor(Math.sqrt(r * r - dy * dy) + 0.5);
		ctx.fillRect(Math.round(cx - half), Math.round(cy + dy), half * 2 + 1, 1);
	}
}

export function rect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, colour: string): void {
	ctx.fillStyle = colour;
	ctx.fillRect(Math.round(x), Math.round(y), Math.round(w), Math.round(h));
}

/** A framed box: dark fill, light border, as the game's menus and text boxes. */
export function frame(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number): void {
	rect(ctx, x, y, w, h, '#f4f0e8');
	rect(ctx, x + 1, y + 1, w - 2, h - 2, '#202038');
	rect(ctx, x + 2, y + 2, w - 4, h - 4, '#10101c');
}

/** On for half a second, off for half a second. */
export const blinkOn = (seconds: number) => Math.floor(seconds * 2) % 2 === 0;
