// Kit on the map: walking, talking to the cats and meeting monsters.

import { monsterFrom } from './battle';
import { BOSS, TILE, TIMING, type MonsterKind, type Person } from './data';
import { cancelled, confirmed, DIRECTIONS, type Direction, type Input } from './input';
import { restoreAll, rollMeters } from './player';
import { roll } from './random';
import { beginBattle, goTo, type Game } from './state';
import { advanceText, finishText, isComplete, typewriter } from './text';
import { ahead, allowsEncounters, isBossTile, isWalkable, personAt, zonesAt, type Point } from './world';

export function updateWalking(game: Game, input: Input, dt: number): void {
	rollMeters(game.player, dt);
	if (game.walk) {
		continueWalk(game, dt);
		// Still walking, or the step ended in a battle.
		if (game.walk || game.screen !== 'OVERWORLD') return;
	}
	if (confirmed(input)) {
		const person = personAt(...coordinates(ahead(game.player, game.player.facing)));
		if (person) return startDialogue(game, person);
	}
	const direction = DIRECTIONS.find((d) => input.held.has(d));
	if (direction) tryStep(game, direction);
}

const coordinates = (point: Point): [number, number] => [point.x, point.y];

/** Turns Kit and acts on the tile in front: a person talks, the boss fights, open ground is walked on. */
export function tryStep(game: Game, direction: Direction): void {
	const { player } = game;
	player.facing = direction;
	const target = ahead(player, direction);
	const person = personAt(target.x, target.y);
	if (person) return startDialogue(game, person);
	if (isBossTile(target.x, target.y) && !player.bossBeaten) return beginBattle(game, BOSS);
	if (!isWalkable(target.x, target.y)) return;
	game.walk = { from: { x: player.x, y: player.y }, elapsed: 0 };
	player.x = target.x;
	player.y = target.y;
}

function continueWalk(game: Game, dt: number): void {
	const walk = game.walk!;
	walk.elapsed += dt;
	// The cooldown runs down only while Kit walks, so standing still does not wear it out.
	game.cooldown = Math.max(0, game.cooldown - dt);
	if (game.cooldown < 1e-9) game.cooldown = 0;
	if (walk.elapsed + 1e-9 < TIMING.step) return;
	game.walk = undefined;
	const monster = encounter(game);
	if (monster) beginBattle(game, monster);
}

/** After a completed step: the monster met on Kit's tile, if any. */
export function encounter(game: Game): MonsterKind | undefined {
	const { x, y } = game.player;
	if (game.cooldown > 0 || !allowsEncounters(x, y)) return undefined;
	for (const zone of zonesAt(y)) {
		if (roll(game.random, zone.chance)) {
			game.cooldown = TIMING.encounterCooldown;
			return monsterFrom(game.random, zone.monsters);
		}
	}
	return undefined;
}

/** Where Kit is drawn, in map pixels of his tile's top-left corner. */
export function kitPixels(game: Game): Point {
	const { player, walk } = game;
	if (!walk) return { x: player.x * TILE, y: player.y * TILE };
	const part = Math.min(1, walk.elapsed / TIMING.step);
	return {
		x: Math.round((walk.from.x + (player.x - walk.from.x) * part) * TILE),
		y: Math.round((walk.from.y + (player.y - walk.from.y) * part) * TILE)
	};
}

export function startDialogue(game: Game, person: Person): void {
	game.walk = undefined;
	game.dialogue = { person, line: 0, text: typewriter(person.lines[0], TIMING.dialogueChar) };
	goTo(game, 'DIALOG');
}

export function updateDialogue(game: Game, input: Input, dt: number): void {
	rollMeters(game.player, dt);
	const dialogue = game.dialogue;
	if (!dialogue || cancelled(input)) return endDialogue(game);
	for (let n = advanceText(dialogue.text, dt); n > 0; n--) game.sounds.push('click');
	if (!confirmed(input)) return;
	if (!isComplete(dialogue.text)) return finishText(dialogue.text);
	const { person } = dialogue;
	if (dialogue.line + 1 < person.lines.length) {
		dialogue.line += 1;
		dialogue.text = typewriter(person.lines[dialogue.line], TIMING.dialogueChar);
		return;
	}
	if (person.healer) {
		restoreAll(game.player);
		game.sounds.push('heal');
	}
	endDialogue(game);
}

function endDialogue(game: Game): void {
	game.dialogue = undefined;
	goTo(game, 'OVERWORLD');
}
