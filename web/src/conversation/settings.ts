// The user's chat settings, kept in the web view's local storage.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";

export interface ChatSettings {
  model: string;
  reasoning: string;
  sidebarExpanded: boolean;
  setModel: (model: string) => void;
  setReasoning: (reasoning: string) => void;
  setSidebarExpanded: (expanded: boolean) => void;
}

export const CHAT_SETTINGS_KEY = "ulmio-chat-settings";

export const useChatSettingsStore = create<ChatSettings>()(
  persist(
    (set) => ({
      model: "auto",
      reasoning: "medium",
      sidebarExpanded: true,
      setModel: (model) => set({ model }),
      setReasoning: (reasoning) => set({ reasoning }),
      setSidebarExpanded: (sidebarExpanded) => set({ sidebarExpanded }),
    }),
    {
      name: CHAT_SETTINGS_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: ({ model, reasoning, sidebarExpanded }) => ({ model, reasoning, sidebarExpanded }),
    },
  ),
);
