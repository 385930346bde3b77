/**
 * The one way the pages ask the user something or tell them something that needs an answer: a
 * dialog in the page, shown by `DialogHost`. The desktop web view may show no `window.confirm`,
 * `window.prompt` or `window.alert`, and a browser prompt shows a password as it is typed.
 * One question at a time: a question asked over another cancels the older one. Whatever was typed
 * is emptied whenever a question closes, so no password stays in the page's state.
 */

export type DialogTone = 'primary' | 'danger' | 'info' | 'error';

export interface DialogField {
	label: string;
	masked?: boolean;
	/** Several lines, e.g. one path per line. */
	multiline?: boolean;
}

export interface DialogQuestion {
	/** Counts the questions asked, so that one question is told from the next that replaces it. */
	id: number;
	kind: 'confirm' | 'text' | 'passwords' | 'tell';
	title: string;
	message?: string;
	confirmLabel: string;
	/** Null for a message with one button only. */
	cancelLabel: string | null;
	tone: DialogTone;
	fields: DialogField[];
}

export interface ConfirmOptions {
	title: string;
	message?: string;
	confirmLabel: string;
	cancelLabel?: string;
	/** 'danger' (the default) for what cannot be undone. */
	tone?: 'primary' | 'danger';
}

export interface TextOptions {
	title: string;
	message?: string;
	field: string;
	confirmLabel: string;
	/** What the field holds when it opens. */
	value?: string;
	multiline?: boolean;
}

export interface PasswordOptions {
	title: string;
	message?: string;
	labels: string[];
	confirmLabel: string;
}

export interface TellOptions {
	title: string;
	message?: string;
	tone?: 'info' | 'error';
}

/** What a store needs of the dialogs; tests give a store their own answers. */
export interface Asking {
	confirm(options: ConfirmOptions): Promise<boolean>;
	askText(options: TextOptions): Promise<string | null>;
	askPasswords(options: PasswordOptions): Promise<string[] | null>;
	tell(options: TellOptions): Promise<void>;
}

export class Dialogs implements Asking {
	/** The question shown now, or null while none is asked. */
	pending = $state.raw<DialogQuestion | null>(null);

	/** What is typed in each field of the question shown now. */
	values = $state<string[]>([]);

	#resolve: ((accepted: boolean) => void) | null = null;
	#asked = 0;

	async confirm(options: ConfirmOptions): Promise<boolean> {
		return this.#ask({ kind: 'confirm', cancelLabel: 'Cancel', tone: 'danger', fields: [], ...options });
	}

	/** The text when confirmed, null for anything else. */
	async askText({ field, value = '', multiline = false, ...options }: TextOptions): Promise<string | null> {
		const values = [value];
		const accepted = await this.#ask({ kind: 'text', cancelLabel: 'Cancel', tone: 'primary', fields: [{ label: field, multiline }], ...options }, values);
		return accepted ? values[0] : null;
	}

	/** One masked field per label; their values when confirmed, null for anything else. */
	async askPasswords({ labels, ...options }: PasswordOptions): Promise<string[] | null> {
		const values = labels.map(() => '');
		const fields = labels.map((label) => ({ label, masked: true }));
		const accepted = await this.#ask({ kind: 'passwords', cancelLabel: 'Cancel', tone: 'primary', fields, ...options }, values);
		return accepted ? values : null;
	}

	/** A message with one button; settles when it is closed. */
	async tell({ tone = 'info', ...options }: TellOptions): Promise<void> {
		await this.#ask({ kind: 'tell', confirmLabel: 'OK', cancelLabel: null, tone, fields: [], ...options });
	}

	/** A question with masked fields needs its first one filled in, as an empty password means nothing. */
	get canAccept(): boolean {
		if (this.pending === null) return false;
		return this.pending.kind !== 'passwords' || (this.values[0] ?? '') !== '';
	}

	accept(): void {
		if (this.canAccept) this.#settle(true);
	}

	cancel(): void {
		this.#settle(false);
	}

	// `answers` receives the fields' values just before they are emptied.
	#ask(question: Omit<DialogQuestion, 'id'>, answers: string[] = []): Promise<boolean> {
		this.#settle(false);
		this.pending = { ...question, id: ++this.#asked };
		this.values = [...answers];
		return new Promise((resolve) => {
			this.#resolve = (accepted) => {
				answers.splice(0, answers.length, ...this.values);
				resolve(accepted);
			};
		});
	}

	#settle(accepted: boolean): void {
		const resolve = this.#resolve;
		this.#resolve = null;
		resolve?.(accepted);
		this.pending = null;
		this.values = [];
	}
}

/** The page's dialogs, shown by the layout's `DialogHost`. */
export const dialogs = new Dialogs();
