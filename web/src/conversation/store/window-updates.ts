// What the desktop agent and other windows announce: a step of the agent's desktop work shown as a
// tool on the reply it belongs to, and a message stored elsewhere merged into the list.
import { isRecord, toChatMessage } from "../normalize";
import type { ToolActivity, ToolStatus } from "../types";
import { setMessages, updateMessage, type StoreContext } from "./context";
import { mergeToolActivity } from "./records";
import type { AgentProgressDetail, WindowUpdateActions } from "./types";

function progressStatus(stage: string): ToolStatus {
  switch (stage.toLowerCase()) {
    case "done":
    case "complete":
    case "completed":
    case "finished":
    case "success":
      return "complete";
    case "cancelled":
    case "canceled":
    case "stopped":
      return "stopped";
    case "error":
    case "failed":
      return "error";
    default:
      return "running";
  }
}

function detailText(value: unknown): string | undefined {
  if (value === undefined) return undefined;
  if (typeof value === "string") return value;
  try {
    const json = JSON.stringify(value);
    // eslint-disable-next-line @typescript-eslint/no-base-to-string -- undefined, a function or a symbol: their own text
    return json === undefined ? String(value) : json;
  } catch {
    // eslint-disable-next-line @typescript-eslint/no-base-to-string -- a cycle or a BigInt: the plain text is enough
    return String(value);
  }
}

export function windowUpdateActions(ctx: StoreContext): WindowUpdateActions {
  const { get, streams, loaded } = ctx;
  return {
    applyAgentProgress: (value) => {
      if (!isRecord(value)) return;
      const detail = value as AgentProgressDetail;
      if (typeof detail.kind !== "string" || typeof detail.stage !== "string") return;
      const conversationId =
        typeof detail.conversationId === "string" && detail.conversationId !== "" ? detail.conversationId : get().activeConversationId;
      if (conversationId === null) return;
      const stream = streams.get(conversationId);
      if (!stream) return;
      const message = get().messagesByConversation[conversationId]?.find((m) => m.id === stream.messageId);
      if (!message) return;
      if (typeof detail.runId === "string" && detail.runId !== "" && message.runId && message.runId !== detail.runId) {
        return;
      }
      const tool: ToolActivity = {
        id: `desktop:${detail.kind}`,
        name: detail.kind,
        status: progressStatus(detail.stage),
        stage: detail.stage,
      };
      const text = detailText(detail.detail);
      if (text !== undefined) tool.detail = text;
      updateMessage(ctx, conversationId, stream.messageId, (m) => ({ ...m, tools: mergeToolActivity(m.tools, tool) }));
    },

    applyConversationUpdated: (value) => {
      if (!isRecord(value) || typeof value.conversationId !== "string") return;
      const conversationId = value.conversationId;
      const message = toChatMessage(value.message, conversationId);
      if (message && get().messagesByConversation[conversationId]) {
        loaded.add(conversationId);
        setMessages(ctx, conversationId, (list) => {
          const index = list.findIndex(
            (m) => m.id === message.id || m.serverId === message.id || (message.serverId && m.id === message.serverId),
          );
          if (index === -1) return [...list, message];
          const next = [...list];
          next[index] = { ...list[index], ...message };
          return next;
        });
      } else if (get().activeConversationId === conversationId) {
        void get().loadMessages(conversationId, true);
      }
      void get().loadList(false);
    },
  };
}
