import { create, type StateCreator, type StoreApi, type UseBoundStore } from "zustand";
import { reportSaveFailure } from "./notify";

/** What a store's merge made of a stored record: the state, and whether anything in it had to be dropped. */
export interface MergeResult<S> {
  state: S;
  damaged: boolean;
}

export interface PersistOptions<S, P> {
  /** Local-storage key of the record. */
  key: string;
  /** The persisted fields of the state. */
  pick: (state: S) => P;
  /**
   * Lays the stored fields over the initial ones. Fields that are not of the expected shape keep their
   * initial value and mark the record damaged, so its text is kept aside before it is overwritten.
   */
  merge: (stored: Record<string, unknown>, initial: S) => MergeResult<S>;
}

export const PERSISTED_VERSION = 0;

/** Where the text of a record that could not be used whole is kept, so that the next save does not erase it. */
export function damagedKey(key: string): string {
  return `${key}:damaged`;
}

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

function keepAside(key: string, text: string) {
  try {
    storage()?.setItem(damagedKey(key), text);
  } catch (error) {
    console.error(`[pages] could not keep the damaged record of ${key} aside`, error);
  }
}

/** Reads the envelope {"state": {...}, "version": 0} under the key and lays it over the initial state. */
export function readPersisted<S>(key: string, initial: S, merge: PersistOptions<S, unknown>["merge"]): S {
  let text: string | null;
  try {
    text = storage()?.getItem(key) ?? null;
  } catch {
    return initial;
  }
  if (text === null) return initial;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    keepAside(key, text);
    return initial;
  }
  if (!isRecord(record) || !isRecord(record.state) || record.version !== PERSISTED_VERSION) {
    keepAside(key, text);
    return initial;
  }
  try {
    const { state, damaged } = merge(record.state, initial);
    if (damaged) keepAside(key, text);
    return state;
  } catch (error) {
    console.error(`[pages] the record of ${key} could not be read`, error);
    keepAside(key, text);
    return initial;
  }
}

/** Writes the whole envelope; answers whether it was stored. */
export function writePersisted(key: string, fields: unknown): boolean {
  const target = storage();
  if (!target) return false;
  try {
    target.setItem(key, JSON.stringify({ state: fields, version: PERSISTED_VERSION }));
    return true;
  } catch (error) {
    console.error(`[pages] could not save ${key}`, error);
    reportSaveFailure(key, error);
    return false;
  }
}

/**
 * A zustand store whose persisted fields are read once at creation and rewritten whole after every
 * change. A failed write keeps the change on screen and tells the user; the next change tries again.
 */
export function createPersistedStore<S extends object, P>(
  initial: () => S,
  creator: StateCreator<S>,
  options: PersistOptions<S, P>,
): UseBoundStore<StoreApi<S>> {
  const store = create<S>()((set, get, api) => {
    const operations = creator(set, get, api);
    const loaded = readPersisted(options.key, { ...initial(), ...operations }, options.merge);
    return loaded;
  });
  let lastFields = options.pick(store.getState());
  store.subscribe((state) => {
    const fields = options.pick(state);
    if (shallowEqual(fields, lastFields)) return;
    lastFields = fields;
    scheduleWrite(options.key, () => writePersisted(options.key, options.pick(store.getState())));
  });
  return store;
}

// Changes made in one burst (a drag passing several targets, typing) are written once, right after the
// event that made them, instead of once each inside it; leaving the page writes what is pending at once.
const pendingWrites = new Map<string, () => void>();
let writeTimer: ReturnType<typeof setTimeout> | undefined;

function scheduleWrite(key: string, write: () => void) {
  pendingWrites.set(key, write);
  writeTimer ??= setTimeout(flushPersistedWrites, 0);
}

/** Writes every pending record now. */
export function flushPersistedWrites() {
  if (writeTimer !== undefined) clearTimeout(writeTimer);
  writeTimer = undefined;
  const writes = [...pendingWrites.values()];
  pendingWrites.clear();
  for (const write of writes) write();
}

if (typeof window !== "undefined") {
  window.addEventListener("pagehide", flushPersistedWrites);
  window.addEventListener("beforeunload", flushPersistedWrites);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") flushPersistedWrites();
  });
}

function shallowEqual(a: unknown, b: unknown): boolean {
  if (!isRecord(a) || !isRecord(b)) return Object.is(a, b);
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.is(a[key], b[key]));
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Keeps the array items that pass the check; an array that is not one, or an item that fails, marks
 * the record damaged. An absent field keeps its initial value without being damage.
 */
export function mergeArray<T>(
  stored: Record<string, unknown>,
  field: string,
  initial: T[],
  isItem: (item: unknown) => item is T,
): { value: T[]; damaged: boolean } {
  if (!(field in stored)) return { value: initial, damaged: false };
  const value = stored[field];
  if (!Array.isArray(value)) return { value: initial, damaged: true };
  const items = value.filter(isItem);
  return { value: items, damaged: items.length !== value.length };
}
