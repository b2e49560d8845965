// The image studio's history of turns, kept across restarts (the last 20).
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { ImageHistoryStorage } from "./history-storage";
import type { ImageTurn } from "./types";

export const IMAGE_HISTORY_KEY = "ulmio-image-history";
const KEPT_TURNS = 20;

interface ImageStoreState {
  turns: ImageTurn[];
  addTurn: (turn: ImageTurn) => void;
  completeTurn: (id: string, dataUrl: string) => void;
  failTurn: (id: string, error: string) => void;
  removeTurn: (id: string) => void;
  reconcilePending: () => void;
  clear: () => void;
}

export const useImageStore = create<ImageStoreState>()(
  persist(
    (set) => ({
      turns: [],
      addTurn: (turn) => set((s) => ({ turns: [...s.turns, turn] })),
      completeTurn: (id, dataUrl) =>
        set((s) => ({ turns: s.turns.map((t) => (t.id === id ? { ...t, status: "done", resultDataUrl: dataUrl, error: undefined } : t)) })),
      failTurn: (id, error) => set((s) => ({ turns: s.turns.map((t) => (t.id === id ? { ...t, status: "error", error } : t)) })),
      removeTurn: (id) => set((s) => ({ turns: s.turns.filter((t) => t.id !== id) })),
      reconcilePending: () =>
        set((s) => ({
          turns: s.turns.map((t) =>
            t.status === "pending" ? { ...t, status: "error", error: "Generation was interrupted. Please try again." } : t,
          ),
        })),
      clear: () => set({ turns: [] }),
    }),
    {
      name: IMAGE_HISTORY_KEY,
      version: 0,
      storage: createJSONStorage(() => ImageHistoryStorage),
      partialize: (s) => ({ turns: s.turns.slice(-KEPT_TURNS) }),
      // Stored turns still pending were cut off by a closed page; turns added before the stored
      // history arrived are kept after it.
      merge: (persisted, current) => {
        const stored = ((persisted as { turns?: ImageTurn[] } | undefined)?.turns ?? []).map((t) =>
          t.status === "pending" ? { ...t, status: "error" as const, error: "Generation was interrupted. Please try again." } : t,
        );
        const ids = new Set(stored.map((t) => t.id));
        return { ...current, turns: [...stored, ...current.turns.filter((t) => !ids.has(t.id))] };
      },
    },
  ),
);

/** Turns whose image is done (for the home page); 0 until the history has loaded. */
export function useDoneImageCount(): number {
  return useImageStore((s) => s.turns.filter((t) => t.status === "done").length);
}
