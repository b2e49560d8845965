// The chat page: owns the composer's text and attachments and wires the conversation state to
// the views.
import { useCallback, useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { Menu, PanelLeftClose, PanelLeftOpen, Upload } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { Icon } from "@/shell/ui/icon";
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from "@/shell/ui/sheet";
import { loadMarkdown } from "@/shell/ui/message-response";
import { Skeleton } from "@/shell/ui/skeleton";
import { onWindowEvent } from "@/shell/window-events";
import { ChatComposer, MAX_ATTACHMENTS } from "./chat-composer";
import { ChatMessageLog } from "./chat-message-log";
import { ChatSidebar } from "./chat-sidebar";
import type { ChatClient } from "./conversation-store";
import { isRecord } from "./normalize";
import { mimeTypeForPath } from "./options";
import { chatPorts } from "./ports";
import { replaceChatLocation, useChatLocation, type ChatRoute } from "./route";
import { selectActiveConversation, selectIsMessagesLoading, selectIsStreaming } from "./selectors";
import { useChatSettingsStore } from "./settings";
import type { ChatAttachment } from "./types";
import { useConversationStore } from "./use-conversation-store";
import { ownFailureText } from "@/shell/failure-text";

export interface ChatScreenProps {
  activeConversationId?: string | null;
  onActiveConversationIdChange?: (id: string | null) => void;
  onStartVoice?: (conversationId: string) => Promise<void> | void;
  language?: string;
  answerStyle?: string;
  isVoiceActive?: boolean;
  /** Whether "/agent" is the current route; the screen stays mounted on other routes. */
  isActiveRoute?: boolean;
  /** The router's location, when the screen sits inside one; else the history entry is read. */
  route?: ChatRoute;
  client?: ChatClient;
}

function useWideWindow(): boolean {
  const query = "(min-width: 768px)";
  const [wide, setWide] = useState(() => (typeof window.matchMedia === "function" ? window.matchMedia(query).matches : true));
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const media = window.matchMedia(query);
    const update = () => setWide(media.matches);
    media.addEventListener("change", update);
    return () => media.removeEventListener("change", update);
  }, []);
  return wide;
}

const lastComponent = (path: string) => path.split("/").pop() ?? "";

export function ChatScreen({
  activeConversationId,
  onActiveConversationIdChange,
  onStartVoice,
  language,
  answerStyle,
  isVoiceActive = false,
  isActiveRoute = true,
  route,
  client,
}: ChatScreenProps) {
  const { t } = useI18n();
  const settings = useChatSettingsStore();
  const store = useConversationStore({
    activeConversationId,
    onActiveConversationIdChange,
    model: settings.model,
    reasoning: settings.reasoning,
    language,
    answerStyle,
    client,
  });
  // Each a slice that a streamed delta leaves alone; the messages are read by the log only.
  const activeId = useStore(store, (state) => state.activeConversationId);
  const activeConversation = useStore(store, selectActiveConversation);
  const draftProjectId = useStore(store, (state) => state.draftProjectId);
  const projects = useStore(store, (state) => state.projects);
  const isListLoading = useStore(store, (state) => state.isListLoading);
  const isStreaming = useStore(store, selectIsStreaming);
  const isMessagesLoading = useStore(store, selectIsMessagesLoading);
  const actions = store.getState();
  const wide = useWideWindow();

  const [input, setInput] = useState("");
  const [attachments, setAttachmentsState] = useState<ChatAttachment[]>([]);
  const attachmentsRef = useRef<ChatAttachment[]>([]);
  const setAttachments = useCallback((next: ChatAttachment[]) => {
    attachmentsRef.current = next;
    setAttachmentsState(next);
  }, []);
  const sendLock = useRef<"text" | "voice" | null>(null);
  const attachingRef = useRef(false);
  const [isAttaching, setAttaching] = useState(false);
  const [isVoiceStarting, setVoiceStarting] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [syncing, setSyncing] = useState<ReadonlySet<string>>(new Set());
  const isSyncing = activeId !== null && syncing.has(activeId);

  // Read by callbacks that outlive a render (drops, pickers).
  const live = useRef({ isVoiceActive, t });
  live.current = { isVoiceActive, t };

  const toast = (kind: "success" | "error" | "info", message: string) => chatPorts().toast(kind, message);
  // The ports are filled in once, before any screen mounts, so this is always the same hook.
  const connectedToolkits = chatPorts().useConnectedToolkits();

  const addAttachments = useCallback(
    async (paths: string[]) => {
      const { isVoiceActive: voice, t: translate } = live.current;
      const current = store.getState();
      if (attachingRef.current || sendLock.current || selectIsStreaming(current) || selectIsMessagesLoading(current) || voice) return;
      attachingRef.current = true;
      setAttaching(true);
      try {
        const existing = attachmentsRef.current;
        const added: ChatAttachment[] = [];
        for (const path of paths) {
          if (existing.length + added.length >= MAX_ATTACHMENTS) break;
          try {
            const canonical = await chatPorts().grantFileAccess(path);
            if (existing.some((a) => a.path === canonical) || added.some((a) => a.path === canonical)) continue;
            const info = await chatPorts().statFile(canonical);
            if (!info.isFile) throw new Error("Only regular files can be attached.");
            const attachment: ChatAttachment = { path: canonical, name: lastComponent(canonical) || "Attachment", size: info.size };
            const mimeType = mimeTypeForPath(canonical);
            if (mimeType) attachment.mimeType = mimeType;
            added.push(attachment);
          } catch (error) {
            chatPorts().toast("error", ownFailureText(error) ?? translate("chat.attachFailed", { name: lastComponent(path) }));
          }
        }
        const next = [...attachmentsRef.current, ...added].slice(0, MAX_ATTACHMENTS);
        setAttachments(next);
        if (paths.length > MAX_ATTACHMENTS || next.length >= MAX_ATTACHMENTS) {
          chatPorts().toast("info", translate("chat.attachLimit"));
        }
      } finally {
        attachingRef.current = false;
        setAttaching(false);
      }
    },
    [store, setAttachments],
  );

  const attach = async () => {
    if (attachingRef.current || sendLock.current || isVoiceActive) return;
    if (attachmentsRef.current.length >= MAX_ATTACHMENTS) {
      toast("info", t("chat.attachLimit"));
      return;
    }
    attachingRef.current = true;
    setAttaching(true);
    let path: string | null;
    try {
      path = await chatPorts().pickChatFile();
    } catch (error) {
      toast("error", ownFailureText(error) ?? t("chat.pickerFailed"));
      path = null;
    } finally {
      attachingRef.current = false;
      setAttaching(false);
    }
    if (path !== null) await addAttachments([path]);
  };

  const send = async () => {
    const text = input.trim();
    if (text === "" || isStreaming || isMessagesLoading || isSyncing || isVoiceStarting || sendLock.current) {
      return;
    }
    sendLock.current = "text";
    try {
      await actions.sendMessage(text, {
        attachments: attachmentsRef.current,
        onStarted: () => {
          setInput("");
          setAttachments([]);
        },
      });
    } finally {
      if (sendLock.current === "text") sendLock.current = null;
    }
  };

  const startVoice = async () => {
    if (!onStartVoice || isVoiceStarting || isStreaming || isSyncing || sendLock.current) return;
    if (attachmentsRef.current.length > 0) {
      toast("info", t("chat.removeAttachmentsForVoice"));
      return;
    }
    sendLock.current = "voice";
    setVoiceStarting(true);
    try {
      const id = await actions.ensureConversation();
      await onStartVoice(id);
    } catch (error) {
      toast("error", ownFailureText(error) ?? t("chat.voiceStartFailed"));
    } finally {
      setVoiceStarting(false);
      if (sendLock.current === "voice") sendLock.current = null;
    }
  };

  // The replies' renderer loads once the chat is shown, before a conversation's messages arrive.
  useEffect(() => {
    if (isActiveRoute) void loadMarkdown().catch(() => {});
  }, [isActiveRoute]);

  // Files dropped on the window while the chat is shown.
  useEffect(() => {
    if (!isActiveRoute || isVoiceActive) return;
    let unsubscribe: (() => void) | null = null;
    let ended = false;
    chatPorts()
      .subscribeFileDrops((event) => {
        if (event.type === "enter" || event.type === "over") {
          setDragOver(true);
          return;
        }
        setDragOver(false);
        if (event.type !== "drop") return;
        for (const path of event.refused ?? []) chatPorts().toast("error", live.current.t("chat.dropPathNotUtf8", { path }));
        if (event.paths.length > 0) void addAttachments(event.paths);
      })
      .then(
        (stop) => {
          if (ended) stop();
          else unsubscribe = stop;
        },
        () => {},
      );
    return () => {
      ended = true;
      unsubscribe?.();
      setDragOver(false);
    };
  }, [isActiveRoute, isVoiceActive, addAttachments]);

  // Voice transcripts being stored: the composer waits, and the messages reload afterwards.
  useEffect(() => {
    return onWindowEvent("ulmio:voice-sync", (detail: unknown) => {
      if (!isRecord(detail) || typeof detail.conversationId !== "string") return;
      const id = detail.conversationId;
      setSyncing((set) => {
        const next = new Set(set);
        if (detail.syncing === true) next.add(id);
        else next.delete(id);
        return next;
      });
      if (detail.syncing !== true && id === activeId) void store.getState().loadMessages(id, true);
    });
  }, [activeId, store]);

  // A navigation's prompt and continueLast, taken in once per history entry.
  const historyLocation = useChatLocation();
  const location = route?.location ?? historyLocation;
  const replaceLocation = route?.replace ?? replaceChatLocation;
  const takenKeys = useRef(new Set<string>());
  const [continuePending, setContinuePending] = useState(false);
  useEffect(() => {
    if (!isActiveRoute || takenKeys.current.has(location.key)) return;
    takenKeys.current.add(location.key);
    const state = isRecord(location.state) ? location.state : null;
    const query = new URLSearchParams(location.search);
    const statePrompt = typeof state?.prompt === "string" && state.prompt.trim() !== "" ? state.prompt : undefined;
    const queryPrompt = query.get("prompt");
    const prompt = statePrompt ?? (queryPrompt !== null && queryPrompt.trim() !== "" ? queryPrompt : undefined);
    const continueLast = state?.continueLast === true;
    if (prompt === undefined && !continueLast) return;
    if (prompt !== undefined) setInput(prompt);
    if (continueLast) setContinuePending(true);
    query.delete("prompt");
    const rest: Record<string, unknown> = { ...(state ?? {}) };
    delete rest.prompt;
    delete rest.continueLast;
    const search = query.toString();
    replaceLocation(`${location.pathname}${search ? `?${search}` : ""}${location.hash}`, Object.keys(rest).length > 0 ? rest : null);
  }, [location, isActiveRoute, replaceLocation]);

  useEffect(() => {
    if (!continuePending || isListLoading) return;
    const { activeConversationId: active, conversations, setActiveConversationId } = store.getState();
    if (active === null && conversations.length > 0) setActiveConversationId(conversations[0].id);
    setContinuePending(false);
  }, [continuePending, isListLoading, store]);

  // Stable, so that the sidebar renders only when what it shows changes.
  const newConversation = useCallback(
    (projectId?: string) => {
      store.getState().newConversation(projectId ?? null);
      setInput("");
      setAttachments([]);
      setSheetOpen(false);
    },
    [store, setAttachments],
  );

  const selectConversation = useCallback(
    (id: string) => {
      setInput("");
      setAttachments([]);
      store.getState().setActiveConversationId(id);
      setSheetOpen(false);
    },
    [store, setAttachments],
  );

  const selectedProjectId = activeConversation?.projectId ?? draftProjectId;
  const changeProject = (projectId: string | null) => {
    if (activeId !== null) void actions.moveConversation(activeId, projectId);
    else actions.setDraftProjectId(projectId);
  };
  const projectName = projects.find((p) => p.id === selectedProjectId)?.name;
  const title = activeConversation?.title ?? (draftProjectId ? t("chat.newChat") : t("common.appName"));

  const sidebar = <ChatSidebar store={store} onNewConversation={newConversation} onSelectConversation={selectConversation} />;

  return (
    <div data-slot="chat-screen" className="relative flex h-full min-h-0 w-full">
      {dragOver && (
        <div
          data-slot="chat-drop-overlay"
          className="pointer-events-none absolute inset-0 z-40 flex flex-col items-center justify-center gap-2 bg-background/80 backdrop-blur-sm"
        >
          <Icon icon={Upload} className="size-8" />
          <p className="font-medium">{t("chat.dropFiles")}</p>
          <p className="text-sm text-muted-foreground">{t("chat.fileLimit")}</p>
        </div>
      )}
      {wide && settings.sidebarExpanded && <aside className="w-[17rem] shrink-0 border-r border-border">{sidebar}</aside>}
      {!wide && (
        <Sheet open={sheetOpen} onOpenChange={setSheetOpen}>
          <SheetContent side="left" className="w-[min(86vw,18rem)] p-0">
            <SheetHeader className="sr-only">
              <SheetTitle>{t("chat.conversations")}</SheetTitle>
              <SheetDescription>{t("chat.searchAndOpen")}</SheetDescription>
            </SheetHeader>
            {sidebar}
          </SheetContent>
        </Sheet>
      )}
      <section className="flex min-w-0 flex-1 flex-col">
        <header className="flex h-14 shrink-0 items-center gap-2 px-3">
          {!wide && (
            <Button
              type="button"
              variant="ghost"
              size="icon-sm"
              aria-label={t("chat.openConversations")}
              onClick={() => setSheetOpen(true)}
            >
              <Icon icon={Menu} />
            </Button>
          )}
          {wide && (
            <Button
              type="button"
              variant="ghost"
              size="icon-sm"
              aria-label={t(settings.sidebarExpanded ? "chat.hideConversations" : "chat.showConversations")}
              onClick={() => settings.setSidebarExpanded(!settings.sidebarExpanded)}
            >
              <Icon icon={settings.sidebarExpanded ? PanelLeftClose : PanelLeftOpen} />
            </Button>
          )}
          <div className="min-w-0">
            <h1 className="truncate text-sm font-semibold" data-slot="chat-title">
              {title}
            </h1>
            {(activeId !== null || draftProjectId) && (
              <p className="truncate text-xs text-muted-foreground">{projectName ?? t("common.appName")}</p>
            )}
          </div>
        </header>
        {isMessagesLoading ? (
          <div className="mx-auto flex w-full max-w-3xl flex-1 flex-col gap-4 px-4 py-6" aria-busy="true">
            <Skeleton className="ml-auto h-10 w-1/2 rounded-3xl" />
            <Skeleton className="h-24 w-3/4 rounded-2xl" />
            <Skeleton className="ml-auto h-10 w-1/3 rounded-3xl" />
          </div>
        ) : (
          <ChatMessageLog store={store} onSuggestion={setInput} />
        )}
        <ChatComposer
          text={input}
          onTextChange={setInput}
          onSubmit={() => void send()}
          onStop={actions.stopActiveResponse}
          onStartVoice={onStartVoice ? () => void startVoice() : undefined}
          onOpenConnections={() => chatPorts().openConnections()}
          projects={projects}
          selectedProjectId={selectedProjectId ?? null}
          onProjectChange={changeProject}
          connectedToolkits={connectedToolkits}
          model={settings.model}
          onModelChange={settings.setModel}
          reasoning={settings.reasoning}
          onReasoningChange={settings.setReasoning}
          isStreaming={isStreaming}
          isDisabled={isMessagesLoading || isSyncing}
          isVoiceStarting={isVoiceStarting}
          attachments={attachments}
          onAttach={() => void attach()}
          onRemoveAttachment={(path) => setAttachments(attachmentsRef.current.filter((a) => a.path !== path))}
          isAttaching={isAttaching}
        />
      </section>
    </div>
  );
}
