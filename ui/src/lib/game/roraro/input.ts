// What the keys mean to the game. Escape is not here: the shell closes the game on it.

export type Action = 'up' | 'down' | 'left' | 'right' | 'confirm' | 'cancel' | 'start';

export const DIRECTIONS = ['up', 'down', 'left', 'right'] as const;
export type Direction = (typeof DIRECTIONS)[number];

const KEYS: Readonly<Record<string, Action>> = {
	ArrowUp: 'up',
	w: 'up',
	ArrowDown: 'down',
	s: 'down',
	ArrowLeft: 'left',
	a: 'left',
	ArrowRight: 'right',
	d: 'right',
	z: 'confirm',
	Enter: 'confirm',
	x: 'cancel',
	Backspace: 'cancel',
	' ': 'start'
};

// "Z" with Shift held and "z" are one key; its release may come with the other case.
const keyName = (key: string) => (key.length === 1 ? key.toLowerCase() : key);

export function actionOf(key: string): Action | undefined {
	return KEYS[keyName(key)];
}

/** Actions held down, and those newly pressed since the last frame. */
export interface Input {
	held: ReadonlySet<Action>;
	pressed: ReadonlySet<Action>;
}

export const NO_INPUT: Input = { held: new Set(), pressed: new Set() };

/** Follows the keys so that releasing W does not stop a walk still held by the up arrow. */
export class Keyboard {
	private readonly down = new Map<string, Action>();
	private readonly held = new Set<Action>();
	private readonly pressed = new Set<Action>();

	keyDown(key: string): void {
		const action = actionOf(key);
		if (!action || this.down.has(keyName(key))) return;
		this.down.set(keyName(key), action);
		if (!this.held.has(action)) this.pressed.add(action);
		this.held.add(action);
	}

	keyUp(key: string): void {
		const action = this.down.get(keyName(key));
		if (!action) return;
		this.down.delete(keyName(key));
		if (![...this.down.values()].includes(action)) this.held.delete(action);
	}

	get input(): Input {
		return { held: this.held, pressed: this.pressed };
	}

	/** Called after each frame: a press counts once. */
	endFrame(): void {
		this.pressed.clear();
	}
}

export const confirmed = (input: Input) => input.pressed.has('confirm');
export const cancelled = (input: Input) => input.pressed.has('cancel');
