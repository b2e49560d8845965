// The chat's working state: the conversation list and its search, projects, a message cache per
// conversation, the active conversation and the replies that stream. One store per chat screen.
// Its actions live in ./store, one file per group: selection, reply, conversation-edits,
// projects, loads and window-updates.
import { createStore } from "zustand/vanilla";
import * as chatClient from "./client";
import { createContext } from "./store/context";
import { conversationEditActions } from "./store/conversation-edits";
import { loadActions } from "./store/loads";
import { projectActions } from "./store/projects";
import { replyActions } from "./store/reply";
import { selectionActions } from "./store/selection";
import type { ChatClient, ConversationActions, ConversationInputs, ConversationState, ConversationStore } from "./store/types";
import { windowUpdateActions } from "./store/window-updates";

export type * from "./store/types";
export { conversationTitleFromText, mergeToolActivity } from "./store/records";

export function createConversationStore(
  inputs: () => ConversationInputs,
  initialActiveId: string | null = null,
  client: ChatClient = chatClient,
): ConversationStore {
  return createStore<ConversationState & ConversationActions>()((set, get) => {
    const ctx = createContext(set, get, inputs, client);
    return {
      activeConversationId: initialActiveId,
      conversations: [],
      projects: [],
      draftProjectId: null,
      messagesByConversation: {},
      searchQuery: "",
      isListLoading: true,
      listError: null,
      loadingIds: {},
      streamingIds: {},

      ...selectionActions(ctx),
      ...replyActions(ctx),
      ...conversationEditActions(ctx),
      ...projectActions(ctx),
      ...loadActions(ctx),
      ...windowUpdateActions(ctx),

      dispose: () => {
        ctx.pending.list?.abort();
        ctx.pending.projects?.abort();
        for (const controller of ctx.messageLoads.values()) controller.abort();
        for (const { controller } of ctx.streams.values()) controller.abort();
      },
    };
  });
}
