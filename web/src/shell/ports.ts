// The parts a feature takes from the app that it may not import (the app sits above it): the app
// fills them in at start, tests give their own, and each starts from working defaults.

export interface PortRegistry<P extends object> {
  /** The parts as now filled in. */
  get: () => P;
  /** Replaces the given parts; the others stay. */
  configure: (next: Partial<P>) => void;
  /** Back to the defaults, as at start. */
  reset: () => void;
}

export function portRegistry<P extends object>(defaults: P): PortRegistry<P> {
  let current: P = { ...defaults };
  return {
    get: () => current,
    configure: (next) => {
      current = { ...current, ...next };
    },
    reset: () => {
      current = { ...defaults };
    },
  };
}
