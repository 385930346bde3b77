/**
 * Three commands the page sends that the back end has no handler for: checks and detectors are
 * the built-in ones and cannot be added or switched. Each fails with the back end's
 * unknown-command text, which the page reports as a failure.
 */
import { sendCommand } from '$lib/api/channel';

export const addIntegrityCheck = (name: string, targetPath: string, checkType: string) =>
	sendCommand<unknown>('add_integrity_check', { name, targetPath, checkType });
export const toggleIntegrityCheck = (checkId: string, enabled: boolean) => sendCommand<unknown>('toggle_integrity_check', { checkId, enabled });
export const toggleAnomalyDetector = (detectorId: string, enabled: boolean) =>
	sendCommand<unknown>('toggle_anomaly_detector', { detectorId, enabled });
