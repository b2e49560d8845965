// The active conversation's messages. The only part of the chat screen subscribed to them, so a
// streamed delta renders this log and the message it changes, not the screen around it.
import { useCallback } from "react";
import { useStore } from "zustand";
import { ConversationLog } from "@/shell/ui/message-kit";
import { ChatEmptyState } from "./chat-empty-state";
import { ChatMessageView } from "./chat-message-view";
import type { ConversationStore } from "./conversation-store";
import { selectActiveMessages, selectIsStreaming } from "./selectors";
import type { ChatMessage } from "./types";

/** Rough height of a message before it is measured: bubbles are short, replies grow with text. */
function estimateMessageHeight(message: ChatMessage): number {
  if (message.role === "user") return 72 + Math.floor(message.content.length / 90) * 20;
  return 96 + message.tools.length * 56 + Math.floor(message.content.length * 0.6);
}

const messageKey = (message: ChatMessage) => message.id;

export function ChatMessageLog({ store, onSuggestion }: { store: ConversationStore; onSuggestion: (text: string) => void }) {
  const messages = useStore(store, selectActiveMessages);
  const activeConversationId = useStore(store, (state) => state.activeConversationId);
  const streamingReply = useStore(store, selectIsStreaming);
  const retry = useStore(store, (state) => state.retryMessage);
  // Stable, so that a streamed delta re-renders only the message it changes.
  const onRetry = useCallback((id: string) => void retry(id), [retry]);
  const renderMessage = useCallback(
    (message: ChatMessage) => (
      <ChatMessageView
        message={message}
        onRetry={onRetry}
        isStreaming={streamingReply && message.role === "assistant" && (message.status === "pending" || message.status === "streaming")}
      />
    ),
    [streamingReply, onRetry],
  );
  return (
    <ConversationLog
      items={messages}
      getKey={messageKey}
      estimateSize={estimateMessageHeight}
      renderItem={renderMessage}
      resetKey={activeConversationId}
      empty={<ChatEmptyState onSuggestion={onSuggestion} />}
    />
  );
}
