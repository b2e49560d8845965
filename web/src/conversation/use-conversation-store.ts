// The conversation store bound to a chat screen: its inputs, timers and window events. Views
// subscribe to the store with selectors (./selectors), each to the slice it shows.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { useI18n } from "@/shell/i18n";
import { onWindowEvent } from "@/shell/window-events";
import { createConversationStore, type ChatClient, type ConversationInputs, type ConversationStore } from "./conversation-store";
import { failureWords } from "./notices";
import { chatPorts } from "./ports";

export interface ConversationStoreOptions {
  activeConversationId?: string | null;
  onActiveConversationIdChange?: (id: string | null) => void;
  model: string;
  reasoning: string;
  language?: string;
  answerStyle?: string;
  client?: ChatClient;
}

const SEARCH_DELAY_MS = 220;

export function useConversationStore(options: ConversationStoreOptions): ConversationStore {
  const { t } = useI18n();
  // The store reports keys; the toast says them in the screen's language at that moment.
  const onNotice: ConversationInputs["onNotice"] = (notice) => chatPorts().toast(notice.kind, failureWords(notice, t));
  const inputs = useRef<ConversationInputs>({ ...options, onNotice });
  inputs.current = { ...options, onNotice };
  const [store] = useState(() => createConversationStore(() => inputs.current, options.activeConversationId ?? null, options.client));

  // An id (or none) chosen from outside becomes active without being echoed back.
  const requested = options.activeConversationId;
  useEffect(() => {
    if (requested !== undefined) store.getState().adoptActiveConversationId(requested);
  }, [requested, store]);

  const searchQuery = useStore(store, (state) => state.searchQuery);
  useEffect(() => {
    const timer = setTimeout(() => void store.getState().loadList(true), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchQuery, store]);

  useEffect(() => {
    void store.getState().loadProjects();
    const stopProgress = onWindowEvent("ulmio:agent-progress", (detail) => store.getState().applyAgentProgress(detail));
    const stopUpdated = onWindowEvent("ulmio:conversation-updated", (detail) => store.getState().applyConversationUpdated(detail));
    return () => {
      stopProgress();
      stopUpdated();
      store.getState().dispose();
    };
  }, [store]);

  return store;
}
