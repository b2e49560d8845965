// The full-page overlay of a running voice session: the agent's tile, the user's camera or
// screen-share tile, the transcript and the control bar with a text chat input.
import { useEffect, useMemo, useState } from "react";
import { Send } from "lucide-react";
import { loadMarkdown, MessageResponse } from "@/shell/ui/message-response";
import { ConversationLog, Message, MessageContent, ThinkingDots } from "@/shell/ui/message-kit";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { Textarea } from "@/shell/ui/textarea";
import { cn } from "@/shell/ui/cn";
import { AgentControlBar, type AgentControls } from "./agent-control-bar";
import { AgentVisualiser } from "./agent-visualiser";
import { useVoiceMedia, useVoiceSessionSnapshot } from "./use-voice-session";
import { VideoTile } from "./video-tile";
import type { VoiceMessage, VoiceSession } from "./types";

/** One row of the transcript: a message, or the agent thinking after the last one. */
type TranscriptRow = { kind: "message"; message: VoiceMessage } | { kind: "thinking" };

/** What the chat page's overlay offers: chat input and screen share, no camera. */
const OVERLAY_CONTROLS: AgentControls = { leave: true, microphone: true, camera: false, screenShare: true, chat: true };

function timeTooltip(timestamp: number): string {
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleTimeString(typeof navigator !== "undefined" && navigator.language ? navigator.language : "en-US", {
    timeStyle: "full",
  });
}

export function VoiceSessionView(props: { session: VoiceSession; preConnectMessage: string; onEnd: () => void; controls?: AgentControls }) {
  const { t } = useI18n();
  const { session, preConnectMessage, onEnd, controls = OVERLAY_CONTROLS } = props;
  const { messages, agentState } = useVoiceSessionSnapshot(session);
  const { localVideo, agentVideo } = useVoiceMedia(session);
  const [transcriptOpen, setTranscriptOpen] = useState(false);
  const [draft, setDraft] = useState("");
  const [sending, setSending] = useState(false);
  // The transcript's renderer loads while the session connects, before the first words come.
  useEffect(() => void loadMarkdown().catch(() => {}), []);
  const rows = useMemo<TranscriptRow[]>(
    () => [
      ...messages.map((message) => ({ kind: "message" as const, message })),
      ...(agentState === "thinking" ? [{ kind: "thinking" as const }] : []),
    ],
    [messages, agentState],
  );

  const send = async () => {
    const text = draft.trim();
    if (!text || sending) return;
    setSending(true);
    try {
      await session.sendChat(text);
      setDraft("");
    } catch (error) {
      console.error("[voice] Chat message failed", error);
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="absolute inset-0 flex flex-col bg-background" data-testid="voice-session-view">
      <div className={cn("flex flex-1 min-h-0 gap-4 p-6", transcriptOpen ? "flex-row" : "flex-col items-center justify-center")}>
        <div
          className={cn(
            "flex gap-4",
            transcriptOpen ? "w-48 shrink-0 flex-col" : "w-full max-w-3xl flex-row flex-wrap items-center justify-center",
          )}
        >
          <div
            className={cn("flex flex-col items-center justify-center rounded-2xl border", transcriptOpen ? "w-48" : "w-full max-w-md")}
            data-testid="tile-agent"
          >
            {agentVideo ? (
              <VideoTile track={agentVideo} label="Ulmio" className="aspect-video w-full" />
            ) : (
              <AgentVisualiser session={session} state={agentState} compact={transcriptOpen} />
            )}
            {messages.length === 0 && <p className="animate-pulse p-3 text-center text-muted-foreground">{preConnectMessage}</p>}
          </div>
          {localVideo && (
            <VideoTile
              track={localVideo}
              label={localVideo.source === "screen_share" ? "Your screen" : "Your camera"}
              className={transcriptOpen ? "aspect-video w-48" : "aspect-video w-full max-w-md"}
            />
          )}
        </div>
        {transcriptOpen && (
          <ConversationLog
            aria-label="Transcript"
            className="min-w-0"
            items={rows}
            getKey={(row) => (row.kind === "message" ? row.message.id : "thinking")}
            renderItem={(row) => {
              if (row.kind === "thinking") {
                return (
                  <Message from="assistant">
                    <ThinkingDots role="status" aria-label="Thinking" className="text-muted-foreground" />
                  </Message>
                );
              }
              const side = row.message.from?.isLocal ? "user" : "assistant";
              return (
                <Message from={side} title={timeTooltip(row.message.timestamp)}>
                  <MessageContent from={side}>
                    <MessageResponse>{row.message.message}</MessageResponse>
                  </MessageContent>
                </Message>
              );
            }}
          />
        )}
      </div>
      {transcriptOpen && (
        <div className="mx-auto flex w-full max-w-2xl items-end gap-2 px-6">
          <Textarea
            rows={1}
            placeholder={t("agent.chatPlaceholder")}
            value={draft}
            disabled={sending}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.shiftKey) {
                e.preventDefault();
                void send();
              }
            }}
          />
          <Button
            disabled={!draft.trim() || sending}
            onClick={() => void send()}
            aria-label={sending ? t("agent.sending") : t("agent.send")}
          >
            <Send className="size-4" />
          </Button>
        </div>
      )}
      <AgentControlBar
        session={session}
        controls={controls}
        transcriptOpen={transcriptOpen}
        onTranscriptToggle={() => setTranscriptOpen((o) => !o)}
        onLeave={onEnd}
      />
    </div>
  );
}
