// The whole game as one state machine: BOOT, TITLE, OVERWORLD, DIALOG, BATTLE, GAMEOVER and
// WIN. The shell feeds it the keys and the time that passed; it answers with its state, the
// sounds to play and whether it asks to be closed.

import { updateBattle, type Battle } from './battle';
import { TIMING } from './data';
import { confirmed, type Input } from './input';
import { levelUp } from './player';
import { updateDialogue, updateWalking } from './overworld';
import { battleContext, createGame, goTo, type Game } from './state';

export { createGame, type Game, type Screen } from './state';

export function updateGame(game: Game, input: Input, dt: number): void {
	game.clock += dt;
	game.screenTime += dt;
	game.levelUpBanner = Math.max(0, game.levelUpBanner - dt);
	switch (game.screen) {
		case 'BOOT':
			if (game.screenTime >= TIMING.bootLength) goTo(game, 'TITLE');
			return;
		case 'TITLE':
			if (confirmed(input) || input.pressed.has('start')) {
				game.sounds.push('confirm');
				goTo(game, 'OVERWORLD');
			}
			return;
		case 'OVERWORLD':
			return updateWalking(game, input, dt);
		case 'DIALOG':
			return updateDialogue(game, input, dt);
		case 'BATTLE':
			return updateBattleScreen(game, input, dt);
		case 'GAMEOVER':
			if (confirmed(input)) restart(game);
			return;
		case 'WIN':
			if (confirmed(input)) game.closeRequested = true;
	}
}

/** Back to the title with every start value, as if the game had just been opened. */
function restart(game: Game): void {
	const fresh = createGame(game.random);
	Object.assign(game, { ...fresh, sounds: game.sounds, clock: game.clock, walk: undefined, dialogue: undefined, battle: undefined });
	goTo(game, 'TITLE');
}

function updateBattleScreen(game: Game, input: Input, dt: number): void {
	const battle = game.battle;
	if (!battle) return goTo(game, 'OVERWORLD');
	updateBattle(battle, battleContext(game), input, dt);
	switch (battle.outcome) {
		case 'won':
			return winBattle(game, battle);
		case 'escaped':
			return backToMap(game);
		case 'lost':
			game.battle = undefined;
			goTo(game, 'GAMEOVER');
	}
}

function winBattle(game: Game, battle: Battle): void {
	const { player } = game;
	player.exp += battle.monster.exp;
	if (levelUp(player) > 0) {
		game.levelUpBanner = TIMING.levelUpBanner;
		game.sounds.push('levelUp');
	}
	if (battle.boss) {
		player.bossBeaten = true;
		game.battle = undefined;
		goTo(game, 'WIN');
		return;
	}
	backToMap(game);
}

function backToMap(game: Game): void {
	game.battle = undefined;
	game.cooldown = TIMING.encounterCooldown;
	goTo(game, 'OVERWORLD');
}
