// Picking the active conversation, the draft's project and the search.
import { setActive, type StoreContext } from "./context";
import type { SelectionActions } from "./types";

export function selectionActions(ctx: StoreContext): SelectionActions {
  return {
    setActiveConversationId: (id) => setActive(ctx, id, true),
    adoptActiveConversationId: (id) => setActive(ctx, id, false),
    setDraftProjectId: (id) => ctx.set({ draftProjectId: id }),
    setSearchQuery: (query) => ctx.set({ searchQuery: query }),
    newConversation: (projectId = null) => {
      ctx.set({ draftProjectId: projectId });
      setActive(ctx, null, true);
    },
  };
}
