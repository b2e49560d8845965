// Where the image history lives: IndexedDB "ulmio-media", object store "app-state". Earlier
// versions kept it in local storage; it moves over on first read. Writes run one after another
// and shrink the history when the device storage is full.
import type { StateStorage } from "zustand/middleware";

const DB_NAME = "ulmio-media";
const DB_VERSION = 1;
const STORE = "app-state";
const SHRINK_STEPS = [12, 6, 3, 1, 0];
const UNAVAILABLE = "[image-history] Persistent storage is unavailable; images remain available for this session.";
const PRUNED = "[image-history] Older image history was pruned to fit device storage.";

let warned = false;
function warnUnavailable(error: unknown) {
  if (warned) return;
  warned = true;
  console.warn(UNAVAILABLE, error);
}

let opening: Promise<IDBDatabase> | null = null;

function openDatabase(): Promise<IDBDatabase> {
  if (opening) return opening;
  opening = new Promise<IDBDatabase>((resolve, reject) => {
    if (typeof indexedDB === "undefined") {
      reject(new Error("IndexedDB is unavailable"));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(DB_NAME, DB_VERSION);
    } catch {
      reject(new Error("Could not open IndexedDB"));
      return;
    }
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onblocked = () => reject(new Error("IndexedDB upgrade was blocked"));
    request.onerror = () => reject(new Error("Could not open IndexedDB"));
    request.onsuccess = () => {
      const db = request.result;
      // Another page upgrading the database: step aside; the next use opens it again.
      db.onversionchange = () => {
        db.close();
        opening = null;
      };
      resolve(db);
    };
  });
  // A failed open is tried again at the next use.
  opening.catch(() => {
    opening = null;
  });
  return opening;
}

function transact<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  return openDatabase().then(
    (db) =>
      new Promise<T>((resolve, reject) => {
        let result: T;
        let tx: IDBTransaction;
        try {
          tx = db.transaction(STORE, mode);
          const request = work(tx.objectStore(STORE));
          request.onsuccess = () => {
            result = request.result;
          };
        } catch (error) {
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the database's own error, passed on
          reject(error);
          return;
        }
        tx.oncomplete = () => resolve(result);
        tx.onerror = () => reject(tx.error ?? new Error("IndexedDB transaction failed"));
        tx.onabort = () => reject(tx.error ?? new Error("IndexedDB transaction aborted"));
      }),
  );
}

function isQuotaError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "QuotaExceededError";
}

/** The stored text keeping only the last `keep` turns; other fields stay as they are. */
export function keepLastTurns(text: string, keep: number): string {
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    throw new Error("Image history could not be compacted");
  }
  const state = (stored as { state?: { turns?: unknown } } | null)?.state;
  if (typeof stored !== "object" || stored === null || typeof state !== "object" || state === null || !Array.isArray(state.turns)) {
    throw new Error("Image history could not be compacted");
  }
  return JSON.stringify({ ...stored, state: { ...state, turns: keep === 0 ? [] : state.turns.slice(-keep) } });
}

function removeLocalCopy(key: string) {
  try {
    localStorage.removeItem(key);
  } catch {
    // local storage unavailable: nothing to remove
  }
}

function readLocalCopy(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

async function writeShrinking(key: string, text: string): Promise<void> {
  let lastQuota: unknown = null;
  for (let step = -1; step < SHRINK_STEPS.length; step++) {
    const candidate = step < 0 ? text : keepLastTurns(text, SHRINK_STEPS[step]);
    try {
      await transact("readwrite", (store) => store.put(candidate, key));
    } catch (error) {
      if (!isQuotaError(error)) throw error;
      lastQuota = error;
      continue;
    }
    removeLocalCopy(key);
    if (step >= 0) console.warn(PRUNED);
    return;
  }
  // eslint-disable-next-line @typescript-eslint/only-throw-error -- the store's own quota error, passed on
  throw lastQuota ?? new Error("Image history could not be persisted");
}

let queue: Promise<void> = Promise.resolve();

function schedule(work: () => Promise<void>): Promise<void> {
  queue = queue.then(work).catch((error: unknown) => warnUnavailable(error));
  return queue;
}

export const ImageHistoryStorage: StateStorage = {
  async getItem(key) {
    try {
      const stored = await transact<unknown>("readonly", (store) => store.get(key));
      if (typeof stored === "string") {
        removeLocalCopy(key);
        return stored;
      }
    } catch (error) {
      warnUnavailable(error);
      return readLocalCopy(key);
    }
    const legacy = readLocalCopy(key);
    if (legacy !== null) void schedule(() => writeShrinking(key, legacy));
    return legacy;
  },
  setItem(key, value) {
    return schedule(() => writeShrinking(key, value));
  },
  removeItem(key) {
    removeLocalCopy(key);
    return schedule(() => transact("readwrite", (store) => store.delete(key)).then(() => {}));
  },
};

/** Waits for every scheduled write and delete (for tests and orderly shutdown). */
export function imageHistoryIdle(): Promise<void> {
  return queue;
}

/** Forgets the open connection and the warning (tests start from a fresh database). */
export function resetImageHistoryStorage(): void {
  void opening?.then(
    (db) => db.close(),
    () => {},
  );
  opening = null;
  warned = false;
  queue = Promise.resolve();
}
