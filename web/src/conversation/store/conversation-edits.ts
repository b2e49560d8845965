// Renaming, moving and deleting a conversation. A rename or a move shows at once and is put back
// when the service refuses it.
import { fail, setActive, succeed, updateConversation, type StoreContext } from "./context";
import { without } from "./records";
import type { ConversationEditActions } from "./types";

export function conversationEditActions(ctx: StoreContext): ConversationEditActions {
  const { get, set, client } = ctx;
  return {
    renameConversation: async (id, title) => {
      const trimmed = title.trim();
      if (trimmed === "") return;
      const previous = get().conversations.find((c) => c.id === id);
      updateConversation(ctx, id, (c) => ({ ...c, title: trimmed }), false);
      try {
        const reply = await client.patchConversationTitle(id, trimmed);
        updateConversation(ctx, id, (c) => ({ ...c, ...reply }), true);
      } catch (error) {
        if (previous) updateConversation(ctx, id, () => previous, false);
        fail(ctx, error, "chat.renameFailed");
      }
    },

    moveConversation: async (id, projectId) => {
      const previous = get().conversations.find((c) => c.id === id);
      updateConversation(
        ctx,
        id,
        (c) => {
          const next = { ...c, projectId: projectId ?? undefined };
          if (projectId === null) delete next.projectId;
          return next;
        },
        false,
      );
      try {
        const reply = await client.patchConversationProject(id, projectId);
        updateConversation(
          ctx,
          id,
          (c) => {
            const next = { ...c, ...reply };
            // A reply that names no project means the conversation has none.
            if (reply.projectId === undefined) delete next.projectId;
            return next;
          },
          false,
        );
      } catch (error) {
        if (previous) updateConversation(ctx, id, () => previous, false);
        fail(ctx, error, "chat.moveFailed");
      }
    },

    deleteConversation: async (id) => {
      try {
        await client.removeConversation(id);
      } catch (error) {
        fail(ctx, error, "chat.deleteFailed");
        return;
      }
      ctx.streams.get(id)?.controller.abort();
      ctx.streams.delete(id);
      ctx.loaded.delete(id);
      set((state) => {
        const messagesByConversation = { ...state.messagesByConversation };
        delete messagesByConversation[id];
        return {
          conversations: state.conversations.filter((c) => c.id !== id),
          messagesByConversation,
          streamingIds: without(state.streamingIds, id),
        };
      });
      if (get().activeConversationId === id) setActive(ctx, get().conversations[0]?.id ?? null, true);
      succeed(ctx, "chat.conversationDeleted");
    },
  };
}
