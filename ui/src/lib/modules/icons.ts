import type { Component } from 'svelte';
import Bot from '@lucide/svelte/icons/bot';
import Box from '@lucide/svelte/icons/box';
import Building from '@lucide/svelte/icons/building';
import ChartLine from '@lucide/svelte/icons/chart-line';
import ClipboardCheck from '@lucide/svelte/icons/clipboard-check';
import FileSearch from '@lucide/svelte/icons/file-search';
import FingerprintPattern from '@lucide/svelte/icons/fingerprint-pattern';
import Flame from '@lucide/svelte/icons/flame';
import Gauge from '@lucide/svelte/icons/gauge';
import Globe from '@lucide/svelte/icons/globe';
import LayoutDashboard from '@lucide/svelte/icons/layout-dashboard';
import Lock from '@lucide/svelte/icons/lock';
import Network from '@lucide/svelte/icons/network';
import Puzzle from '@lucide/svelte/icons/puzzle';
import Rocket from '@lucide/svelte/icons/rocket';
import ScanSearch from '@lucide/svelte/icons/scan-search';
import Settings from '@lucide/svelte/icons/settings';
import ShieldPlus from '@lucide/svelte/icons/shield-plus';
import ShieldX from '@lucide/svelte/icons/shield-x';
import WandSparkles from '@lucide/svelte/icons/wand-sparkles';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export const MODULE_ICONS: Record<string, Component<any>> = {
	dashboard: LayoutDashboard,
	'hardening-wizard': WandSparkles,
	benchmark: Gauge,
	flagship: Rocket,
	scanner: ScanSearch,
	firewall: Flame,
	encryption: Lock,
	vulnerability: ShieldX,
	network: Network,
	vpn: Globe,
	agent: Bot,
	investigation: FileSearch,
	analytics: ChartLine,
	management: Building,
	compliance: ClipboardCheck,
	isolation: Box,
	'tamper-detection': FingerprintPattern,
	'security-hardening': ShieldPlus,
	plugins: Puzzle,
	settings: Settings
};
