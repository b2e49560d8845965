// What every group of the store's actions shares: the store itself, the inputs and the client,
// the bookkeeping that no view renders, and the small updates they all make.
import type { StoreApi } from "zustand/vanilla";
import type { ChatMessage, Conversation } from "../types";
import { sortByUpdate } from "./records";
import type { ChatClient, ConversationActions, ConversationFailure, ConversationInputs, ConversationState } from "./types";
import type { TranslationKey } from "@/shell/i18n";
import { ownFailureText } from "@/shell/failure-text";

type Full = ConversationState & ConversationActions;

export interface StoreContext {
  set: StoreApi<Full>["setState"];
  get: () => Full;
  inputs: () => ConversationInputs;
  client: ChatClient;
  /** Conversations whose messages are known, loaded or begun here. */
  loaded: Set<string>;
  /** The reply streaming in each conversation. */
  streams: Map<string, { controller: AbortController; messageId: string }>;
  messageLoads: Map<string, AbortController>;
  pending: {
    list: AbortController | null;
    listRequest: number;
    projects: AbortController | null;
    creation: Promise<Conversation> | null;
  };
}

export function createContext(
  set: StoreContext["set"],
  get: StoreContext["get"],
  inputs: StoreContext["inputs"],
  client: ChatClient,
): StoreContext {
  return {
    set,
    get,
    inputs,
    client,
    loaded: new Set(),
    streams: new Map(),
    messageLoads: new Map(),
    pending: { list: null, listRequest: 0, projects: null, creation: null },
  };
}

/** A failure under `key`, with the failure's own words when it has some. */
export function failure(error: unknown, key: TranslationKey): ConversationFailure {
  const detail = ownFailureText(error);
  return detail === undefined ? { key } : { key, detail };
}

export function succeed(ctx: StoreContext, key: TranslationKey) {
  ctx.inputs().onNotice({ kind: "success", key });
}

export function fail(ctx: StoreContext, error: unknown, key: TranslationKey) {
  ctx.inputs().onNotice({ kind: "error", ...failure(error, key) });
}

export function setMessages(ctx: StoreContext, conversationId: string, update: (list: ChatMessage[]) => ChatMessage[]) {
  ctx.set((state) => ({
    messagesByConversation: {
      ...state.messagesByConversation,
      [conversationId]: update(state.messagesByConversation[conversationId] ?? []),
    },
  }));
}

export function updateMessage(ctx: StoreContext, conversationId: string, messageId: string, update: (m: ChatMessage) => ChatMessage) {
  setMessages(ctx, conversationId, (list) => {
    // The message being streamed sits at the end; search from there.
    for (let i = list.length - 1; i >= 0; i--) {
      if (list[i].id === messageId) {
        const next = [...list];
        next[i] = update(list[i]);
        return next;
      }
    }
    return list;
  });
}

export function updateConversation(ctx: StoreContext, id: string, update: (c: Conversation) => Conversation, reorder: boolean) {
  ctx.set((state) => {
    const next = state.conversations.map((c) => (c.id === id ? update(c) : c));
    return { conversations: reorder ? sortByUpdate(next) : next };
  });
}

export function putConversation(ctx: StoreContext, conversation: Conversation) {
  ctx.set((state) => ({
    conversations: sortByUpdate([conversation, ...state.conversations.filter((c) => c.id !== conversation.id)]),
  }));
}

/** Makes `id` active, tells the screen when `notify`, and loads its messages once. */
export function setActive(ctx: StoreContext, id: string | null, notify: boolean) {
  if (ctx.get().activeConversationId !== id) ctx.set({ activeConversationId: id });
  if (notify) ctx.inputs().onActiveConversationIdChange?.(id);
  if (id !== null) void ctx.get().loadMessages(id, false);
}
