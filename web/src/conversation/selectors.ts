// Reads of the conversation store for views. Each returns a value that keeps its identity while
// what it reads is unchanged, so a view subscribed with it skips a streamed delta elsewhere.
import type { ConversationState } from "./conversation-store";
import type { ChatMessage, Conversation } from "./types";

const NO_MESSAGES: ChatMessage[] = [];

export const selectActiveConversation = (state: ConversationState): Conversation | null =>
  state.activeConversationId === null ? null : (state.conversations.find((c) => c.id === state.activeConversationId) ?? null);

export const selectActiveMessages = (state: ConversationState): ChatMessage[] =>
  state.activeConversationId === null ? NO_MESSAGES : (state.messagesByConversation[state.activeConversationId] ?? NO_MESSAGES);

export const selectIsMessagesLoading = (state: ConversationState): boolean =>
  state.activeConversationId !== null && state.activeConversationId in state.loadingIds;

export const selectIsStreaming = (state: ConversationState): boolean =>
  state.activeConversationId !== null && state.activeConversationId in state.streamingIds;
