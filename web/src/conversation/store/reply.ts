// Sending a message and the reply that streams back: the conversation made on the first
// message, the placeholder the stream's events fill, and how a cut, failed or stopped stream ends.
import type { ChatMessage, ChatStreamEvent, Conversation, ReasoningEffort, RequestedModel } from "../types";
import { fail, putConversation, setActive, setMessages, updateConversation, updateMessage, type StoreContext } from "./context";
import { conversationTitleFromText, CUT_TEXT, isAbortError, mergeToolActivity, stopTools, without } from "./records";
import type { ReplyActions, SendOptions } from "./types";
import { ownFailureText } from "@/shell/failure-text";

/** Lays one stream event over the reply's placeholder (and the title a finish brings). */
function applyStreamEvent(ctx: StoreContext, conversationId: string, messageId: string, event: ChatStreamEvent) {
  if (event.type === "finish" && event.title !== undefined) {
    const title = event.title;
    updateConversation(ctx, conversationId, (c) => ({ ...c, title, updatedAt: new Date().toISOString() }), true);
  }
  updateMessage(ctx, conversationId, messageId, (message) => {
    switch (event.type) {
      case "start":
        return {
          ...message,
          ...(event.runId !== undefined && { runId: event.runId }),
          ...(event.messageId !== undefined && { serverId: event.messageId }),
          status: "streaming",
        };
      case "model":
        return { ...message, model: event.label ?? event.model };
      case "text_delta":
        return { ...message, content: message.content + event.delta, status: "streaming" };
      case "reasoning_delta":
        return { ...message, reasoning: (message.reasoning ?? "") + event.delta, status: "streaming" };
      case "tool_call":
      case "tool_update":
      case "tool_result":
        return { ...message, tools: mergeToolActivity(message.tools, event.tool), status: "streaming" };
      case "finish": {
        const final = event.message;
        const streamedModel = message.model;
        const next: ChatMessage = { ...message, ...final };
        next.id = message.id;
        next.serverId = final?.id ?? message.serverId;
        next.conversationId = conversationId;
        next.role = "assistant";
        next.content = final && final.content !== "" ? final.content : message.content;
        next.reasoning = final?.reasoning ?? message.reasoning;
        next.tools = final && final.tools.length > 0 ? final.tools : message.tools;
        next.model = streamedModel ?? final?.model;
        next.status = "complete";
        delete next.error;
        return next;
      }
      case "error":
        return { ...message, status: "error", error: event.message };
    }
  });
}

export function replyActions(ctx: StoreContext): ReplyActions {
  const { get, set, client, streams, loaded, pending } = ctx;

  const ensureConversation = async (title?: string): Promise<string> => {
    const active = get().activeConversationId;
    if (active !== null) return active;
    // Two sends before the first answer share one new conversation.
    if (!pending.creation) {
      const creation: Promise<Conversation> = client.postConversation(title, get().draftProjectId ?? undefined);
      pending.creation = creation;
      const forget = () => {
        if (pending.creation === creation) pending.creation = null;
      };
      creation.then(forget, forget);
    }
    const conversation = await pending.creation;
    if (!loaded.has(conversation.id)) {
      loaded.add(conversation.id);
      setMessages(ctx, conversation.id, (list) => list);
    }
    putConversation(ctx, conversation);
    if (get().activeConversationId !== conversation.id) setActive(ctx, conversation.id, true);
    return conversation.id;
  };

  const sendMessage = async (text: string, options: SendOptions = {}): Promise<void> => {
    const content = text.trim();
    if (content === "") return;
    let conversationId: string;
    try {
      conversationId = await ensureConversation(conversationTitleFromText(content));
    } catch (error) {
      fail(ctx, error, "chat.startFailed");
      return;
    }
    if (streams.has(conversationId)) return;

    const { model, reasoning, language, answerStyle } = ctx.inputs();
    const attachments = options.attachments ?? [];
    const now = new Date().toISOString();
    const userMessage: ChatMessage = {
      id: options.clientMessageId ?? crypto.randomUUID(),
      conversationId,
      role: "user",
      content,
      attachments,
      tools: [],
      status: "complete",
      createdAt: now,
    };
    const placeholder: ChatMessage = {
      id: `assistant-${crypto.randomUUID()}`,
      conversationId,
      role: "assistant",
      content: "",
      attachments: [],
      tools: [],
      status: "pending",
      requestedModel: model as RequestedModel,
      reasoningEffort: reasoning as ReasoningEffort,
      createdAt: now,
    };

    loaded.add(conversationId);
    setMessages(ctx, conversationId, (list) => {
      const appendUser = options.appendUser !== false && !list.some((m) => m.id === userMessage.id);
      return appendUser ? [...list, userMessage, placeholder] : [...list, placeholder];
    });
    updateConversation(ctx, conversationId, (c) => ({ ...c, lastMessagePreview: content, updatedAt: now }), true);

    const controller = new AbortController();
    streams.set(conversationId, { controller, messageId: placeholder.id });
    set((state) => ({ streamingIds: { ...state.streamingIds, [conversationId]: true } }));
    options.onStarted?.();

    let ended = false;
    try {
      await client.streamChatReply(
        conversationId,
        { content, clientMessageId: userMessage.id, model, reasoning, language, answerStyle, attachments },
        (event) => {
          if (event.type === "finish" || event.type === "error") ended = true;
          applyStreamEvent(ctx, conversationId, placeholder.id, event);
        },
        controller.signal,
      );
      // A stream that closes without a finish or an error event was cut: what arrived is kept
      // and shown as interrupted, never as a finished answer. A whole JSON reply, which
      // cannot be cut, comes with its finish event from the client.
      if (!ended) {
        updateMessage(ctx, conversationId, placeholder.id, (m) =>
          m.content !== "" || m.tools.length > 0
            ? { ...m, status: "error", error: CUT_TEXT, tools: stopTools(m.tools) }
            : { ...m, status: "error", error: "The response ended before any content arrived." },
        );
      }
    } catch (error) {
      if (isAbortError(error)) {
        updateMessage(ctx, conversationId, placeholder.id, (m) => ({ ...m, status: "stopped", tools: stopTools(m.tools) }));
      } else {
        updateMessage(ctx, conversationId, placeholder.id, (m) => ({
          ...m,
          status: "error",
          error: ownFailureText(error) ?? "The response failed.",
        }));
      }
    } finally {
      if (streams.get(conversationId)?.controller === controller) {
        streams.delete(conversationId);
        set((state) => ({ streamingIds: without(state.streamingIds, conversationId) }));
      }
      void get().loadList(false);
    }
  };

  return {
    ensureConversation,
    sendMessage,

    retryMessage: async (messageId) => {
      const active = get().activeConversationId;
      if (active === null || streams.has(active)) return;
      const list = get().messagesByConversation[active] ?? [];
      const index = list.findIndex((m) => m.id === messageId);
      for (let i = index - 1; i >= 0; i--) {
        if (list[i].role === "user") {
          await sendMessage(list[i].content, { attachments: list[i].attachments });
          return;
        }
      }
    },

    stopActiveResponse: () => {
      const active = get().activeConversationId;
      if (active !== null) streams.get(active)?.controller.abort();
    },
  };
}
