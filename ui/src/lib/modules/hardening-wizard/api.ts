/** The hardening wizard's commands; answers stay untyped records until a page reads them. */
import { callCommand, type JsonRecord } from '$lib/api/channel';

export const getHardeningSteps = () => callCommand<JsonRecord[]>('get_hardening_steps');
