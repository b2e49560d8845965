// The conversation sidebar as the chat screen shows it: subscribed to the list, the projects and
// the search only, so a streamed reply does not render it again.
import { memo } from "react";
import { useStore } from "zustand";
import { useI18n } from "@/shell/i18n";
import type { ConversationStore } from "./conversation-store";
import { ConversationSidebar } from "./conversation-sidebar";
import { failureWords } from "./notices";

export interface ChatSidebarProps {
  store: ConversationStore;
  onNewConversation: (projectId?: string) => void;
  onSelectConversation: (id: string) => void;
}

export const ChatSidebar = memo(function ChatSidebar({ store, onNewConversation, onSelectConversation }: ChatSidebarProps) {
  const conversations = useStore(store, (state) => state.conversations);
  const projects = useStore(store, (state) => state.projects);
  const activeConversationId = useStore(store, (state) => state.activeConversationId);
  const searchQuery = useStore(store, (state) => state.searchQuery);
  const isLoading = useStore(store, (state) => state.isListLoading);
  const error = useStore(store, (state) => state.listError);
  const { t } = useI18n();
  const actions = store.getState();
  return (
    <ConversationSidebar
      conversations={conversations}
      projects={projects}
      activeConversationId={activeConversationId}
      searchQuery={searchQuery}
      onSearchQueryChange={actions.setSearchQuery}
      onNewConversation={onNewConversation}
      onSelectConversation={onSelectConversation}
      onRenameConversation={(id, name) => void actions.renameConversation(id, name)}
      onDeleteConversation={(id) => void actions.deleteConversation(id)}
      onMoveConversation={(id, projectId) => void actions.moveConversation(id, projectId)}
      onCreateProject={actions.createProject}
      onRenameProject={actions.renameProject}
      onDeleteProject={(id) => void actions.deleteProject(id)}
      isLoading={isLoading}
      error={error && failureWords(error, t)}
      onRetry={() => void actions.loadList(true)}
    />
  );
});
