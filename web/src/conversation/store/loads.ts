// Reading the conversation list, the projects and a conversation's messages. A newer load of the
// same thing aborts the older one, and an answer that comes after it was superseded is dropped.
import { fail, failure, setMessages, type StoreContext } from "./context";
import { isAbortError, sortByUpdate, without } from "./records";
import type { LoadActions } from "./types";

export function loadActions(ctx: StoreContext): LoadActions {
  const { get, set, client, pending, loaded, messageLoads } = ctx;
  return {
    loadList: async (showLoading) => {
      const request = ++pending.listRequest;
      pending.list?.abort();
      const controller = new AbortController();
      pending.list = controller;
      if (showLoading) set({ isListLoading: true });
      try {
        const list = await client.fetchConversations(get().searchQuery, controller.signal);
        if (request !== pending.listRequest) return;
        set({ conversations: sortByUpdate(list), listError: null });
      } catch (error) {
        if (isAbortError(error) || request !== pending.listRequest) return;
        set({ listError: failure(error, "chat.loadConversationsFailed") });
      } finally {
        if (request === pending.listRequest) {
          pending.list = null;
          set({ isListLoading: false });
        }
      }
    },

    loadProjects: async () => {
      pending.projects?.abort();
      const controller = new AbortController();
      pending.projects = controller;
      try {
        const projects = await client.fetchProjects(controller.signal);
        if (pending.projects === controller) set({ projects });
      } catch (error) {
        if (!isAbortError(error) && pending.projects === controller) fail(ctx, error, "chat.loadProjectsFailed");
      } finally {
        if (pending.projects === controller) pending.projects = null;
      }
    },

    loadMessages: async (id, force) => {
      // A selection that the shell echoes back would otherwise start the same load again.
      if (!force && (loaded.has(id) || messageLoads.has(id))) return;
      messageLoads.get(id)?.abort();
      const controller = new AbortController();
      messageLoads.set(id, controller);
      set((state) => ({ loadingIds: { ...state.loadingIds, [id]: true } }));
      try {
        const messages = await client.fetchMessages(id, controller.signal);
        if (messageLoads.get(id) !== controller) return;
        loaded.add(id);
        setMessages(ctx, id, () => messages);
      } catch (error) {
        if (!isAbortError(error) && messageLoads.get(id) === controller) fail(ctx, error, "chat.loadMessagesFailed");
      } finally {
        if (messageLoads.get(id) === controller) {
          messageLoads.delete(id);
          set((state) => ({ loadingIds: without(state.loadingIds, id) }));
        }
      }
    },
  };
}
