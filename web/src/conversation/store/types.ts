// The conversation store's shape: what it holds, what it does, and what the screen hands in.
import type { StoreApi } from "zustand/vanilla";
import type * as chatClient from "../client";
import type { ChatAttachment, ChatMessage, Conversation, Project } from "../types";
import type { TranslationKey } from "@/shell/i18n";

export type ChatClient = Pick<
  typeof chatClient,
  | "fetchConversations"
  | "fetchProjects"
  | "fetchMessages"
  | "postConversation"
  | "patchConversationTitle"
  | "patchConversationProject"
  | "removeConversation"
  | "postProject"
  | "patchProjectName"
  | "removeProject"
  | "streamChatReply"
>;

/** A failure the store reports; the screen words it, with the service's own words when it gave some. */
export interface ConversationFailure {
  key: TranslationKey;
  /** The failure's own text, shown in place of the key's. */
  detail?: string;
}

/** What the screen should tell the user about an action, as a toast. */
export interface ConversationNotice extends ConversationFailure {
  kind: "success" | "error";
}

/** What the chat screen hands in; read afresh at each use. */
export interface ConversationInputs {
  model: string;
  reasoning: string;
  language?: string;
  answerStyle?: string;
  onActiveConversationIdChange?: (id: string | null) => void;
  onNotice: (notice: ConversationNotice) => void;
}

export interface SendOptions {
  clientMessageId?: string;
  attachments?: ChatAttachment[];
  /** false: the user message is already in the list (a voice turn, a retry of the same id). */
  appendUser?: boolean;
  onStarted?: () => void;
}

export interface AgentProgressDetail {
  kind?: unknown;
  stage?: unknown;
  detail?: unknown;
  conversationId?: unknown;
  runId?: unknown;
}

export interface ConversationState {
  activeConversationId: string | null;
  conversations: Conversation[];
  projects: Project[];
  draftProjectId: string | null;
  messagesByConversation: Record<string, ChatMessage[]>;
  searchQuery: string;
  isListLoading: boolean;
  listError: ConversationFailure | null;
  loadingIds: Record<string, true>;
  streamingIds: Record<string, true>;
}

/** Picking the active conversation, the draft's project and the search. */
export interface SelectionActions {
  setActiveConversationId: (id: string | null) => void;
  /** An id given from outside: becomes active without telling the screen back. */
  adoptActiveConversationId: (id: string | null) => void;
  setDraftProjectId: (id: string | null) => void;
  setSearchQuery: (query: string) => void;
  newConversation: (projectId?: string | null) => void;
}

/** Sending a message and the reply that streams back. */
export interface ReplyActions {
  ensureConversation: (title?: string) => Promise<string>;
  sendMessage: (text: string, options?: SendOptions) => Promise<void>;
  retryMessage: (messageId: string) => Promise<void>;
  stopActiveResponse: () => void;
}

/** Renaming, moving and deleting a conversation. */
export interface ConversationEditActions {
  renameConversation: (id: string, title: string) => Promise<void>;
  moveConversation: (id: string, projectId: string | null) => Promise<void>;
  deleteConversation: (id: string) => Promise<void>;
}

/** Creating, renaming and deleting a project. */
export interface ProjectActions {
  createProject: (name: string) => Promise<boolean>;
  renameProject: (id: string, name: string) => Promise<boolean>;
  deleteProject: (id: string) => Promise<void>;
}

/** Reading the list, the projects and a conversation's messages from the service. */
export interface LoadActions {
  loadList: (showLoading: boolean) => Promise<void>;
  loadProjects: () => Promise<void>;
  loadMessages: (id: string, force: boolean) => Promise<void>;
}

/** What other windows and the desktop agent announce. */
export interface WindowUpdateActions {
  applyAgentProgress: (detail: unknown) => void;
  applyConversationUpdated: (detail: unknown) => void;
}

export type ConversationActions = SelectionActions &
  ReplyActions &
  ConversationEditActions &
  ProjectActions &
  LoadActions &
  WindowUpdateActions & { dispose: () => void };

export type ConversationStore = StoreApi<ConversationState & ConversationActions>;
