// The conversation store bound to a chat screen: its inputs, timers and window events.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { useI18n } from "@/shell/i18n";
import { onWindowEvent } from "@/shell/window-events";
import { createConversationStore, type ChatClient, type ConversationInputs } from "./conversation-store";
import type { ChatMessage } from "./types";

export interface ChatConversationsOptions {
  activeConversationId?: string | null;
  onActiveConversationIdChange?: (id: string | null) => void;
  model: string;
  reasoning: string;
  language?: string;
  answerStyle?: string;
  client?: ChatClient;
}

const SEARCH_DELAY_MS = 220;
const NO_MESSAGES: ChatMessage[] = [];

export function useChatConversations(options: ChatConversationsOptions) {
  const { t } = useI18n();
  const inputs = useRef<ConversationInputs>({ ...options, t });
  inputs.current = { ...options, t };
  const [store] = useState(() => createConversationStore(() => inputs.current, options.activeConversationId ?? null, options.client));
  const state = useStore(store);

  // An id (or none) chosen from outside becomes active without being echoed back.
  const requested = options.activeConversationId;
  useEffect(() => {
    if (requested !== undefined) store.getState().adoptActiveConversationId(requested);
  }, [requested, store]);

  useEffect(() => {
    const timer = setTimeout(() => void store.getState().loadList(true), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [state.searchQuery, store]);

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

  const active = state.activeConversationId;
  return {
    ...state,
    activeConversation: state.conversations.find((c) => c.id === active) ?? null,
    messages: active !== null ? (state.messagesByConversation[active] ?? NO_MESSAGES) : NO_MESSAGES,
    isMessagesLoading: active !== null && active in state.loadingIds,
    isStreaming: active !== null && active in state.streamingIds,
    refreshConversations: () => store.getState().loadList(true),
    reloadMessages: () => (active !== null ? store.getState().loadMessages(active, true) : Promise.resolve()),
  };
}

export type ChatConversations = ReturnType<typeof useChatConversations>;
