// The chat's working state: the conversation list and its search, projects, a message cache per
// conversation, the active conversation and the replies that stream. One store per chat screen.
import { createStore, type StoreApi } from "zustand/vanilla";
import * as chatClient from "./client";
import { isRecord, toChatMessage } from "./normalize";
import { chatPorts } from "./ports";
import type {
  ChatAttachment,
  ChatMessage,
  ChatStreamEvent,
  Conversation,
  Project,
  ReasoningEffort,
  RequestedModel,
  ToolActivity,
  ToolStatus,
} from "./types";
import { ownFailureText } from "@/shell/failure-text";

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

/** What the chat screen hands in; read afresh at each use. */
export interface ConversationInputs {
  model: string;
  reasoning: string;
  language?: string;
  answerStyle?: string;
  onActiveConversationIdChange?: (id: string | null) => void;
  t: (key: string) => string;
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
  listError: string | null;
  loadingIds: Record<string, true>;
  streamingIds: Record<string, true>;
}

export interface ConversationActions {
  setActiveConversationId: (id: string | null) => void;
  /** An id given from outside: becomes active without telling the screen back. */
  adoptActiveConversationId: (id: string | null) => void;
  setDraftProjectId: (id: string | null) => void;
  setSearchQuery: (query: string) => void;
  newConversation: (projectId?: string | null) => void;
  ensureConversation: (title?: string) => Promise<string>;
  sendMessage: (text: string, options?: SendOptions) => Promise<void>;
  retryMessage: (messageId: string) => Promise<void>;
  stopActiveResponse: () => void;
  renameConversation: (id: string, title: string) => Promise<void>;
  moveConversation: (id: string, projectId: string | null) => Promise<void>;
  deleteConversation: (id: string) => Promise<void>;
  createProject: (name: string) => Promise<boolean>;
  renameProject: (id: string, name: string) => Promise<boolean>;
  deleteProject: (id: string) => Promise<void>;
  loadList: (showLoading: boolean) => Promise<void>;
  loadProjects: () => Promise<void>;
  loadMessages: (id: string, force: boolean) => Promise<void>;
  applyAgentProgress: (detail: unknown) => void;
  applyConversationUpdated: (detail: unknown) => void;
  dispose: () => void;
}

export type ConversationStore = StoreApi<ConversationState & ConversationActions>;

const TITLE_LIMIT = 52;

/** A conversation's first title, made from the user's first message; cut between code points. */
export function conversationTitleFromText(text: string): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  const codePoints = Array.from(collapsed);
  if (codePoints.length <= TITLE_LIMIT) return collapsed;
  return `${codePoints
    .slice(0, TITLE_LIMIT - 1)
    .join("")
    .trimEnd()}…`;
}

export function sortByUpdate(conversations: Conversation[]): Conversation[] {
  const time = (c: Conversation) => Date.parse(c.updatedAt) || 0;
  return [...conversations].sort((a, b) => time(b) - time(a));
}

const KEPT_FIELDS = ["title", "stage", "detail", "input", "output", "error"] as const;

/** Adds a tool or lays an update over the entry with its id; absent fields keep what was known. */
export function mergeToolActivity(tools: ToolActivity[], tool: ToolActivity): ToolActivity[] {
  const index = tools.findIndex((entry) => entry.id === tool.id);
  if (index === -1) return [...tools, tool];
  const previous = tools[index];
  const merged: ToolActivity = { ...previous, ...tool };
  for (const field of KEPT_FIELDS) {
    if (tool[field] === undefined && previous[field] !== undefined) (merged as unknown as Record<string, unknown>)[field] = previous[field];
  }
  const next = [...tools];
  next[index] = merged;
  return next;
}

const STOPPED_DETAIL = "Stopped; an action already in progress may finish its current step.";
/** The same words the service stores for a reply whose connection closed early. */
export const CUT_TEXT = "The connection closed early.";

function stopTools(tools: ToolActivity[]): ToolActivity[] {
  return tools.map((tool) =>
    tool.status === "pending" || tool.status === "running" ? { ...tool, status: "stopped", detail: STOPPED_DETAIL } : tool,
  );
}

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

export function isAbortError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

function without<T extends Record<string, true>>(set: T, id: string): T {
  if (!(id in set)) return set;
  const next = { ...set };
  delete next[id];
  return next;
}

export function createConversationStore(
  inputs: () => ConversationInputs,
  initialActiveId: string | null = null,
  client: ChatClient = chatClient,
): ConversationStore {
  // Bookkeeping that no view renders.
  const loaded = new Set<string>();
  const streams = new Map<string, { controller: AbortController; messageId: string }>();
  const messageLoads = new Map<string, AbortController>();
  let listController: AbortController | null = null;
  let projectsController: AbortController | null = null;
  let listRequest = 0;
  let pendingCreation: Promise<Conversation> | null = null;

  const toast = (kind: "success" | "error" | "info", message: string) => chatPorts().toast(kind, message);
  const fail = (error: unknown, key: string) => toast("error", ownFailureText(error) ?? inputs().t(key));

  const store = createStore<ConversationState & ConversationActions>()((set, get) => {
    const setMessages = (conversationId: string, update: (list: ChatMessage[]) => ChatMessage[]) =>
      set((state) => ({
        messagesByConversation: {
          ...state.messagesByConversation,
          [conversationId]: update(state.messagesByConversation[conversationId] ?? []),
        },
      }));

    const updateMessage = (conversationId: string, messageId: string, update: (m: ChatMessage) => ChatMessage) =>
      setMessages(conversationId, (list) => {
        // The message being streamed sits at the end; search from there.
        for (let i = list.length - 1; i >= 0; i--) {
          if (list[i].id === messageId) {
            const next = [...list];
            next[i] = update(list[i]);
            return next;
          }
        }
        return list;
      });

    const updateConversation = (id: string, update: (c: Conversation) => Conversation, reorder: boolean) =>
      set((state) => {
        const next = state.conversations.map((c) => (c.id === id ? update(c) : c));
        return { conversations: reorder ? sortByUpdate(next) : next };
      });

    const putConversation = (conversation: Conversation) =>
      set((state) => ({
        conversations: sortByUpdate([conversation, ...state.conversations.filter((c) => c.id !== conversation.id)]),
      }));

    const applyEvent = (conversationId: string, messageId: string, event: ChatStreamEvent) => {
      if (event.type === "finish" && event.title !== undefined) {
        const title = event.title;
        updateConversation(conversationId, (c) => ({ ...c, title, updatedAt: new Date().toISOString() }), true);
      }
      updateMessage(conversationId, messageId, (message) => {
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
    };

    const setActive = (id: string | null, notify: boolean) => {
      if (get().activeConversationId !== id) set({ activeConversationId: id });
      if (notify) inputs().onActiveConversationIdChange?.(id);
      if (id !== null) void get().loadMessages(id, false);
    };

    const ensureConversation = async (title?: string): Promise<string> => {
      const active = get().activeConversationId;
      if (active !== null) return active;
      if (!pendingCreation) {
        const creation = client.postConversation(title, get().draftProjectId ?? undefined);
        pendingCreation = creation;
        const forget = () => {
          if (pendingCreation === creation) pendingCreation = null;
        };
        creation.then(forget, forget);
      }
      const conversation = await pendingCreation;
      if (!loaded.has(conversation.id)) {
        loaded.add(conversation.id);
        setMessages(conversation.id, (list) => list);
      }
      putConversation(conversation);
      if (get().activeConversationId !== conversation.id) setActive(conversation.id, true);
      return conversation.id;
    };

    const sendMessage = async (text: string, options: SendOptions = {}): Promise<void> => {
      const content = text.trim();
      if (content === "") return;
      let conversationId: string;
      try {
        conversationId = await ensureConversation(conversationTitleFromText(content));
      } catch (error) {
        fail(error, "chat.startFailed");
        return;
      }
      if (streams.has(conversationId)) return;

      const { model, reasoning, language, answerStyle } = inputs();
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
      setMessages(conversationId, (list) => {
        const appendUser = options.appendUser !== false && !list.some((m) => m.id === userMessage.id);
        return appendUser ? [...list, userMessage, placeholder] : [...list, placeholder];
      });
      updateConversation(conversationId, (c) => ({ ...c, lastMessagePreview: content, updatedAt: now }), true);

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
            applyEvent(conversationId, placeholder.id, event);
          },
          controller.signal,
        );
        // A stream that closes without a finish or an error event was cut: what arrived is kept
        // and shown as interrupted, never as a finished answer. A whole JSON reply, which
        // cannot be cut, comes with its finish event from the client.
        if (!ended) {
          updateMessage(conversationId, placeholder.id, (m) =>
            m.content !== "" || m.tools.length > 0
              ? { ...m, status: "error", error: CUT_TEXT, tools: stopTools(m.tools) }
              : { ...m, status: "error", error: "The response ended before any content arrived." },
          );
        }
      } catch (error) {
        if (isAbortError(error)) {
          updateMessage(conversationId, placeholder.id, (m) => ({ ...m, status: "stopped", tools: stopTools(m.tools) }));
        } else {
          updateMessage(conversationId, placeholder.id, (m) => ({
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

      setActiveConversationId: (id) => setActive(id, true),
      adoptActiveConversationId: (id) => setActive(id, false),
      setDraftProjectId: (id) => set({ draftProjectId: id }),
      setSearchQuery: (query) => set({ searchQuery: query }),
      newConversation: (projectId = null) => {
        set({ draftProjectId: projectId });
        setActive(null, true);
      },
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

      renameConversation: async (id, title) => {
        const trimmed = title.trim();
        if (trimmed === "") return;
        const previous = get().conversations.find((c) => c.id === id);
        updateConversation(id, (c) => ({ ...c, title: trimmed }), false);
        try {
          const reply = await client.patchConversationTitle(id, trimmed);
          updateConversation(id, (c) => ({ ...c, ...reply }), true);
        } catch (error) {
          if (previous) updateConversation(id, () => previous, false);
          fail(error, "chat.renameFailed");
        }
      },

      moveConversation: async (id, projectId) => {
        const previous = get().conversations.find((c) => c.id === id);
        updateConversation(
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
          if (previous) updateConversation(id, () => previous, false);
          fail(error, "chat.moveFailed");
        }
      },

      deleteConversation: async (id) => {
        try {
          await client.removeConversation(id);
        } catch (error) {
          fail(error, "chat.deleteFailed");
          return;
        }
        streams.get(id)?.controller.abort();
        streams.delete(id);
        loaded.delete(id);
        set((state) => {
          const messagesByConversation = { ...state.messagesByConversation };
          delete messagesByConversation[id];
          return {
            conversations: state.conversations.filter((c) => c.id !== id),
            messagesByConversation,
            streamingIds: without(state.streamingIds, id),
          };
        });
        if (get().activeConversationId === id) setActive(get().conversations[0]?.id ?? null, true);
        toast("success", inputs().t("chat.conversationDeleted"));
      },

      createProject: async (name) => {
        const trimmed = name.trim();
        if (trimmed === "") return false;
        try {
          const project = await client.postProject(trimmed);
          set((state) => ({ projects: [project, ...state.projects.filter((p) => p.id !== project.id)] }));
          return true;
        } catch (error) {
          fail(error, "chat.createProjectFailed");
          return false;
        }
      },

      renameProject: async (id, name) => {
        const trimmed = name.trim();
        if (trimmed === "") return false;
        const previous = get().projects.find((p) => p.id === id);
        const replace = (project: Project | undefined) =>
          set((state) => ({ projects: state.projects.map((p) => (p.id === id && project ? project : p)) }));
        set((state) => ({ projects: state.projects.map((p) => (p.id === id ? { ...p, name: trimmed } : p)) }));
        try {
          replace(await client.patchProjectName(id, trimmed));
          return true;
        } catch (error) {
          replace(previous);
          fail(error, "chat.renameProjectFailed");
          return false;
        }
      },

      deleteProject: async (id) => {
        try {
          await client.removeProject(id);
        } catch (error) {
          fail(error, "chat.deleteProjectFailed");
          return;
        }
        set((state) => ({
          projects: state.projects.filter((p) => p.id !== id),
          conversations: state.conversations.map((c) => {
            if (c.projectId !== id) return c;
            const next = { ...c };
            delete next.projectId;
            return next;
          }),
          draftProjectId: state.draftProjectId === id ? null : state.draftProjectId,
        }));
        toast("success", inputs().t("chat.projectDeleted"));
      },

      loadList: async (showLoading) => {
        const request = ++listRequest;
        listController?.abort();
        const controller = new AbortController();
        listController = controller;
        if (showLoading) set({ isListLoading: true });
        try {
          const list = await client.fetchConversations(get().searchQuery, controller.signal);
          if (request !== listRequest) return;
          set({ conversations: sortByUpdate(list), listError: null });
        } catch (error) {
          if (isAbortError(error) || request !== listRequest) return;
          set({ listError: ownFailureText(error) ?? inputs().t("chat.loadConversationsFailed") });
        } finally {
          if (request === listRequest) {
            listController = null;
            set({ isListLoading: false });
          }
        }
      },

      loadProjects: async () => {
        projectsController?.abort();
        const controller = new AbortController();
        projectsController = controller;
        try {
          const projects = await client.fetchProjects(controller.signal);
          if (projectsController === controller) set({ projects });
        } catch (error) {
          if (!isAbortError(error) && projectsController === controller) fail(error, "chat.loadProjectsFailed");
        } finally {
          if (projectsController === controller) projectsController = null;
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
          setMessages(id, () => messages);
        } catch (error) {
          if (!isAbortError(error) && messageLoads.get(id) === controller) fail(error, "chat.loadMessagesFailed");
        } finally {
          if (messageLoads.get(id) === controller) {
            messageLoads.delete(id);
            set((state) => ({ loadingIds: without(state.loadingIds, id) }));
          }
        }
      },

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
        updateMessage(conversationId, stream.messageId, (m) => ({ ...m, tools: mergeToolActivity(m.tools, tool) }));
      },

      applyConversationUpdated: (value) => {
        if (!isRecord(value) || typeof value.conversationId !== "string") return;
        const conversationId = value.conversationId;
        const message = toChatMessage(value.message, conversationId);
        if (message && get().messagesByConversation[conversationId]) {
          loaded.add(conversationId);
          setMessages(conversationId, (list) => {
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

      dispose: () => {
        listController?.abort();
        projectsController?.abort();
        for (const controller of messageLoads.values()) controller.abort();
        for (const { controller } of streams.values()) controller.abort();
      },
    };
  });

  return store;
}
