export * from './channel';
export * from './commands';
export * from './shell';
export type * from './types';
