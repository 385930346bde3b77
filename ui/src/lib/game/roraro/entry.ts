// The script /roraro.js: puts the game on the page's window for the overlay to start.

import { createRorAroGame } from './shell';

window.RorAroGame = createRorAroGame(window, Math.random);
