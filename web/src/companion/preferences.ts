// Whether the user wants the floating companion, kept across restarts and sign-outs.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";

export const COMPANION_PREFERENCES_KEY = "ulmio-companion-preferences";

export interface CompanionPreferences {
  enabled: boolean;
  setEnabled: (enabled: boolean) => void;
}

export const useCompanionPreferencesStore = create<CompanionPreferences>()(
  persist(
    (set) => ({
      enabled: false,
      setEnabled: (enabled) => set({ enabled }),
    }),
    {
      name: COMPANION_PREFERENCES_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: ({ enabled }) => ({ enabled }),
    },
  ),
);
