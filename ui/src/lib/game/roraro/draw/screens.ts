// Each screen of the game drawn into the 256 × 224 off-screen canvas.

import { itemsLeft, MENU, type Battle } from '../battle';
import { BOSS, BOSS_TILE, MAP_COLUMNS, MAP_ROWS, PEOPLE, SCREEN_HEIGHT, SCREEN_WIDTH, SKILLS, TILE, TIMING } from '../data';
import { kitPixels } from '../overworld';
import { hpColour, meterValue, type Player } from '../player';
import type { Game } from '../state';
import { isComplete, type Typewriter } from '../text';
import { cameraAt, tileAt } from '../world';
import { BACKGROUND_LINES, drawBackground, WAVE_SETS } from './background';
import { drawCentred, drawText, LINE_HEIGHT, textWidth, wrapText } from './font';
import { drawMonster } from './monsters';
import { blinkOn, frame, rect } from './pixels';
import { drawBigKit, drawKit, drawPerson } from './sprites';
import { drawTile } from './tiles';

type Ctx = CanvasRenderingContext2D;

const WHITE = '#f4f0e8';
const YELLOW = '#ffd800';
const MUTED = '#9a9ab0';
const CENTRE = SCREEN_WIDTH / 2;

function clear(ctx: Ctx, colour = '#000000'): void {
	rect(ctx, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, colour);
}

function drawBoot(ctx: Ctx, game: Game): void {
	clear(ctx);
	const fade = Math.min(1, Math.max(0, (game.screenTime - TIMING.bootFadeStart) / TIMING.bootFade));
	if (fade <= 0) return;
	ctx.globalAlpha = fade;
	drawCentred(ctx, 'RorAro™ Advance', CENTRE, 92, WHITE, 2);
	drawCentred(ctx, 'Halvorix Studios', CENTRE, 122, '#ff8205');
	ctx.globalAlpha = 1;
}

function drawTitle(ctx: Ctx, game: Game): void {
	const t = game.clock;
	for (let y = 0; y < SCREEN_HEIGHT; y += 8) {
		rect(ctx, 0, y, SCREEN_WIDTH, 8, `hsl(${((t * 40 + y) % 360).toFixed(0)}, 60%, ${y % 16 === 0 ? 24 : 20}%)`);
	}
	frame(ctx, 28, 24, 200, 62);
	drawCentred(ctx, 'RorAro™', CENTRE, 34, YELLOW, 3);
	drawCentred(ctx, 'ADVANCE', CENTRE, 64, '#ff8205', 2);
	drawBigKit(ctx, CENTRE - 16, 100 + Math.round(Math.sin(t * 3) * 2), 2);
	if (blinkOn(game.screenTime)) drawCentred(ctx, 'Press Z or ENTER', CENTRE, 150, WHITE);
	drawCentred(ctx, 'Arrow keys to move · Z confirm · X cancel', CENTRE, 200, MUTED);
}

function drawMap(ctx: Ctx, game: Game): void {
	const kit = kitPixels(game);
	const camera = cameraAt({ x: kit.x + TILE / 2, y: kit.y + TILE / 2 });
	const firstColumn = Math.floor(camera.x / TILE);
	const firstRow = Math.floor(camera.y / TILE);
	for (let row = firstRow; row <= Math.min(MAP_ROWS - 1, firstRow + SCREEN_HEIGHT / TILE); row++) {
		for (let column = firstColumn; column <= Math.min(MAP_COLUMNS - 1, firstColumn + SCREEN_WIDTH / TILE); column++) {
			const tile = tileAt(column, row);
			if (tile !== undefined) drawTile(ctx, tile, column * TILE - camera.x, row * TILE - camera.y, column, row, game.clock);
		}
	}
	for (const person of PEOPLE) drawPerson(ctx, person, person.x * TILE - camera.x, person.y * TILE - camera.y);
	if (!game.player.bossBeaten) drawBossSign(ctx, BOSS_TILE.x * TILE - camera.x, BOSS_TILE.y * TILE - camera.y, game.clock);
	const step = game.walk ? Math.floor(game.walk.elapsed / (TIMING.step / 2)) : undefined;
	drawKit(ctx, kit.x - camera.x, kit.y - camera.y, game.player.facing, step);
}

/** A red warning sign where the virus waits, pulsing. */
function drawBossSign(ctx: Ctx, x: number, y: number, clock: number): void {
	const pulse = 0.55 + 0.45 * Math.sin(clock * 6);
	rect(ctx, x + 7, y + 9, 2, 7, '#4a2a14');
	ctx.globalAlpha = pulse;
	for (let i = 0; i < 6; i++) rect(ctx, x + 8 - i - 1, y + 1 + i, i * 2 + 2, 1, BOSS.colour);
	rect(ctx, x + 1, y + 7, 14, 3, BOSS.colour);
	ctx.globalAlpha = 1;
	rect(ctx, x + 7, y + 3, 2, 3, '#ffffff');
	rect(ctx, x + 7, y + 7, 2, 1, '#ffffff');
}

function drawStatus(ctx: Ctx, player: Player, x: number, y: number): void {
	frame(ctx, x, y, 84, 38);
	drawText(ctx, `Kit Lv${player.level}`, x + 6, y + 5, YELLOW);
	const hp = meterValue(player.shownHp);
	drawText(ctx, `HP ${hp}/${player.maxHp}`, x + 6, y + 16, hpColour(hp, player.maxHp));
	drawText(ctx, `PP ${meterValue(player.shownPp)}/${player.maxPp}`, x + 6, y + 26, '#7cc8ff');
}

/** The part of a text typed so far, wrapped as the whole text will be, with "▼" once complete. */
function drawTyped(ctx: Ctx, writer: Typewriter, x: number, y: number, width: number, clock: number): void {
	let left = writer.shown;
	let bottom = y;
	wrapText(writer.text, width).forEach((line, i) => {
		const visible = line.slice(0, Math.max(0, left));
		left -= line.length + 1;
		if (visible) drawText(ctx, visible, x, y + i * LINE_HEIGHT, WHITE);
		bottom = y + i * LINE_HEIGHT;
	});
	if (isComplete(writer) && blinkOn(clock)) drawText(ctx, '▼', x + width - 5, bottom + LINE_HEIGHT, WHITE);
}

function drawDialogue(ctx: Ctx, game: Game): void {
	const dialogue = game.dialogue;
	if (!dialogue) return;
	frame(ctx, 4, 160, 248, 60);
	drawText(ctx, dialogue.person.name, 12, 167, YELLOW);
	drawTyped(ctx, dialogue.text, 12, 181, 232, game.clock);
}

/** The banner over the map, or below the lines of the victory screen. */
function drawLevelUp(ctx: Ctx, game: Game): void {
	if (game.levelUpBanner <= 0) return;
	const top = game.screen === 'WIN' ? 158 : 52;
	ctx.globalAlpha = Math.min(1, game.levelUpBanner / TIMING.levelUpFade);
	const text = `LEVEL UP! Lv${game.player.level}!`;
	const width = textWidth(text, 2) + 16;
	frame(ctx, CENTRE - width / 2, top, width, 28);
	drawCentred(ctx, text, CENTRE, top + 7, YELLOW, 2);
	ctx.globalAlpha = 1;
}

function drawMonsterHp(ctx: Ctx, battle: Battle): void {
	frame(ctx, 4, 4, 112, 26);
	drawText(ctx, battle.monster.name, 10, 9, WHITE);
	const width = 98;
	rect(ctx, 10, 20, width, 4, '#402030');
	const part = Math.max(0, battle.shownHp) / battle.monster.hp;
	rect(ctx, 10, 20, Math.round(width * part), 4, hpColour(battle.shownHp, battle.monster.hp));
}

function drawMenu(ctx: Ctx, battle: Battle, x: number, y: number): void {
	MENU.forEach((label, i) => {
		const left = x + (i & 1) * 88;
		const top = y + (i >> 1) * 16;
		if (i === battle.menuCursor) drawText(ctx, '▶', left, top, YELLOW);
		drawText(ctx, label, left + 10, top, i === battle.menuCursor ? YELLOW : WHITE);
	});
}

function drawList(ctx: Ctx, rows: string[], cursor: number, x: number, y: number): void {
	rows.forEach((row, i) => {
		if (i === cursor) drawText(ctx, '▶', x, y + i * LINE_HEIGHT, YELLOW);
		drawText(ctx, row, x + 10, y + i * LINE_HEIGHT, i === cursor ? YELLOW : WHITE);
	});
}

function drawBattleBox(ctx: Ctx, game: Game, battle: Battle): void {
	frame(ctx, 4, 166, 248, 54);
	const x = 14;
	const y = 174;
	if (battle.phase === 'text') return drawTyped(ctx, battle.text, x, y, 226, game.clock);
	if (battle.phase === 'menu') return drawMenu(ctx, battle, x + 8, y + 6);
	if (battle.phase === 'psi') {
		return drawList(ctx, SKILLS.map((skill) => `${skill.name.padEnd(12)}${String(skill.cost).padStart(2)} PP`), battle.listCursor, x, y);
	}
	const items = itemsLeft(game.player);
	if (items.length === 0) return drawText(ctx, '(empty)', x + 10, y, MUTED);
	drawList(ctx, items.map((item) => `${item.name.padEnd(10)}x${item.count}`), battle.listCursor, x, y);
}

function drawBattle(ctx: Ctx, game: Game): void {
	const battle = game.battle;
	if (!battle) return;
	clear(ctx, '#0a0a12');
	drawBackground(ctx, WAVE_SETS[battle.background], battle.time);
	// The monster flickers while its meter falls and is gone once beaten.
	const hurt = battle.shownHp > battle.hp && Math.floor(battle.time * 16) % 2 === 0;
	if (battle.shownHp > 0 && !hurt) drawMonster(ctx, battle.monster, CENTRE, 70 + Math.round(Math.sin(battle.time * 2) * 2), battle.time);
	drawMonsterHp(ctx, battle);
	rect(ctx, 0, BACKGROUND_LINES, SCREEN_WIDTH, SCREEN_HEIGHT - BACKGROUND_LINES, '#0a0a12');
	drawStatus(ctx, game.player, 4, BACKGROUND_LINES + 4);
	drawBattleBox(ctx, game, battle);
	if (battle.smash > 0) {
		frame(ctx, CENTRE - 76, 50, 152, 30);
		drawCentred(ctx, 'SMAAAASH!!', CENTRE, 58, '#ff3030', 2);
	}
}

function drawGameOver(ctx: Ctx, game: Game): void {
	clear(ctx);
	drawCentred(ctx, 'GAME OVER', CENTRE, 80, '#e10500', 3);
	drawCentred(ctx, 'Kit has fallen...', CENTRE, 120, WHITE);
	if (blinkOn(game.screenTime)) drawCentred(ctx, 'Press Z to retry', CENTRE, 160, MUTED);
}

function drawWin(ctx: Ctx, game: Game): void {
	clear(ctx, '#0c0c24');
	for (let i = 0; i < 40; i++) {
		const x = (i * 97) % SCREEN_WIDTH;
		const y = (i * 57 + Math.floor(game.clock * 10)) % SCREEN_HEIGHT;
		rect(ctx, x, y, 1, 1, i % 3 === 0 ? YELLOW : WHITE);
	}
	drawCentred(ctx, 'VICTORY!', CENTRE, 30, YELLOW, 3);
	drawBigKit(ctx, CENTRE - 16, 66, 2);
	drawCentred(ctx, 'Kit defeated the MEGA VIRUS!', CENTRE, 112, WHITE);
	drawCentred(ctx, 'The network is safe again.', CENTRE, 126, WHITE);
	drawCentred(ctx, 'Halvorix thanks you for playing!', CENTRE, 146, '#ff8205');
	if (blinkOn(game.screenTime)) drawCentred(ctx, 'Press Z to exit', CENTRE, 198, MUTED);
}

export function drawGame(ctx: Ctx, game: Game): void {
	switch (game.screen) {
		case 'BOOT':
			return drawBoot(ctx, game);
		case 'TITLE':
			return drawTitle(ctx, game);
		case 'OVERWORLD':
		case 'DIALOG':
			drawMap(ctx, game);
			drawStatus(ctx, game.player, 4, 4);
			drawDialogue(ctx, game);
			break;
		case 'BATTLE':
			drawBattle(ctx, game);
			break;
		case 'GAMEOVER':
			return drawGameOver(ctx, game);
		case 'WIN':
			drawWin(ctx, game);
	}
	drawLevelUp(ctx, game);
}
