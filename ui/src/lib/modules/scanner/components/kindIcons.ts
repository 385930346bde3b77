import type { Component } from 'svelte';
import Activity from '@lucide/svelte/icons/activity';
import Cpu from '@lucide/svelte/icons/cpu';
import FileCode from '@lucide/svelte/icons/file-code';
import FolderOpen from '@lucide/svelte/icons/folder-open';
import HardDrive from '@lucide/svelte/icons/hard-drive';
import Shield from '@lucide/svelte/icons/shield';
import Zap from '@lucide/svelte/icons/zap';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export const KIND_ICONS: Record<string, Component<any>> = {
	quick: Zap,
	full: HardDrive,
	custom: FolderOpen,
	memory: Cpu,
	behavioral: Activity,
	yara: FileCode,
	comprehensive: Shield
};
