import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ImageHistoryStorage, imageHistoryIdle, keepLastTurns, resetImageHistoryStorage } from "../history-storage";
import { IMAGE_HISTORY_KEY, useImageStore } from "../image-store";
import type { ImageTurn } from "../types";

const KEY = IMAGE_HISTORY_KEY;

function turn(i: number, status: ImageTurn["status"] = "done"): ImageTurn {
  return {
    id: `t${i}`,
    prompt: `prompt ${i}`,
    referenceDataUrls: [],
    maskDataUrl: null,
    resultDataUrl: status === "done" ? `data:image/png;base64,${"A".repeat(100)}` : null,
    status,
    size: "auto",
    quality: "auto",
    background: "auto",
    createdAt: "2026-01-01T00:00:00.000Z",
  };
}

function storedText(count: number): string {
  return JSON.stringify({ state: { turns: Array.from({ length: count }, (_, i) => turn(i)) }, version: 0 });
}

async function readIdb(): Promise<string | undefined> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open("ulmio-media", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("app-state");
    open.onsuccess = () => {
      const get = open.result.transaction("app-state").objectStore("app-state").get(KEY);
      get.onsuccess = () => {
        open.result.close();
        resolve(get.result);
      };
      get.onerror = () => reject(get.error);
    };
  });
}

/** Device storage that holds texts up to `limit` characters. */
function limitStorage(limit: number) {
  const put = IDBObjectStore.prototype.put;
  return vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
    if (typeof value === "string" && value.length > limit) throw new DOMException("full", "QuotaExceededError");
    return put.call(this, value, key);
  });
}

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  resetImageHistoryStorage();
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("ImageHistoryStorage", () => {
  it("writes and reads the text in IndexedDB", async () => {
    await ImageHistoryStorage.setItem(KEY, storedText(2));
    expect(await readIdb()).toBe(storedText(2));
    expect(await ImageHistoryStorage.getItem(KEY)).toBe(storedText(2));
    await ImageHistoryStorage.removeItem(KEY);
    expect(await readIdb()).toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
  });

  it("moves a history kept in local storage over, removing the local copy after the write", async () => {
    localStorage.setItem(KEY, storedText(3));
    expect(await ImageHistoryStorage.getItem(KEY)).toBe(storedText(3));
    await imageHistoryIdle();
    expect(await readIdb()).toBe(storedText(3));
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    [30, 12],
    [10, 6],
    [2, 1],
  ])("with room for %i turns the history is stored with its last %i and the console says so", async (room, kept) => {
    const full = storedText(30);
    limitStorage(storedText(room).length);
    await ImageHistoryStorage.setItem(KEY, full);
    const stored = JSON.parse((await readIdb()) ?? "null");
    if (room >= 30) {
      expect(stored.state.turns).toHaveLength(30);
      expect(warn).not.toHaveBeenCalled();
      return;
    }
    expect(stored.state.turns.map((t: ImageTurn) => t.id)).toEqual(
      JSON.parse(full)
        .state.turns.slice(-kept)
        .map((t: ImageTurn) => t.id),
    );
    expect(stored.version).toBe(0);
    expect(warn).toHaveBeenCalledWith("[image-history] Older image history was pruned to fit device storage.");
  });

  it("stores an empty history when nothing fits, and warns once when even that fails", async () => {
    limitStorage(storedText(0).length);
    await ImageHistoryStorage.setItem(KEY, storedText(5));
    expect(JSON.parse((await readIdb())!).state.turns).toEqual([]);
    expect(warn).toHaveBeenCalledWith("[image-history] Older image history was pruned to fit device storage.");

    warn.mockClear();
    vi.restoreAllMocks();
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    limitStorage(0);
    await ImageHistoryStorage.setItem(KEY, storedText(5));
    await ImageHistoryStorage.setItem(KEY, storedText(5));
    const unavailable = warn.mock.calls.filter((c: unknown[]) => String(c[0]).includes("Persistent storage is unavailable"));
    expect(unavailable).toHaveLength(1);
    expect((unavailable[0]![1] as DOMException).name).toBe("QuotaExceededError");
  });

  it("stops at a failure that is not about quota", async () => {
    const put = vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(() => {
      throw new DOMException("nope", "DataError");
    });
    await ImageHistoryStorage.setItem(KEY, storedText(5));
    expect(put).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it("refuses to compact a text that is no stored history", () => {
    expect(() => keepLastTurns("not json", 3)).toThrow("Image history could not be compacted");
    expect(() => keepLastTurns('{"state":{}}', 3)).toThrow("Image history could not be compacted");
    expect(JSON.parse(keepLastTurns(storedText(4), 1)).state.turns.map((t: ImageTurn) => t.id)).toEqual(["t3"]);
  });

  it("falls back to local storage when IndexedDB cannot be used", async () => {
    // @ts-expect-error the web view may lack IndexedDB
    delete globalThis.indexedDB;
    localStorage.setItem(KEY, storedText(1));
    expect(await ImageHistoryStorage.getItem(KEY)).toBe(storedText(1));
    expect(warn).toHaveBeenCalledWith(
      "[image-history] Persistent storage is unavailable; images remain available for this session.",
      new Error("IndexedDB is unavailable"),
    );
  });
});

describe("useImageStore", () => {
  it("keeps the last 20 turns and marks interrupted ones at the next load, keeping turns added meanwhile", async () => {
    const store = useImageStore;
    store.getState().clear();
    for (let i = 0; i < 22; i++) store.getState().addTurn(turn(i, i === 21 ? "pending" : "done"));
    await imageHistoryIdle();
    const stored = JSON.parse((await readIdb())!);
    expect(stored.version).toBe(0);
    expect(stored.state.turns).toHaveLength(20);
    expect(stored.state.turns[0].id).toBe("t2");

    // A turn added in this session before the stored history arrived.
    store.setState({ turns: [turn(99, "pending")] });
    await imageHistoryIdle();
    await ImageHistoryStorage.setItem(KEY, JSON.stringify(stored));
    await store.persist.rehydrate();
    const turns = store.getState().turns;
    expect(turns.map((t) => t.id)).toEqual([...Array.from({ length: 20 }, (_, i) => `t${i + 2}`), "t99"]);
    expect(turns[19]).toMatchObject({ status: "error", error: "Generation was interrupted. Please try again." });
    expect(turns[20].status).toBe("pending");
  });
});
