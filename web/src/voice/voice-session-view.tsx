// The full-page overlay of a running voice session: the agent's tile, the transcript and the
// control bar with a text chat input.
import { useEffect, useRef, useState } from "react";
import { Captions, Mic, MicOff, MonitorUp, PhoneOff, Send } from "lucide-react";
import { MessageResponse } from "@/conversation/markdown";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { Textarea } from "@/shell/ui/textarea";
import { cn } from "@/shell/ui/cn";
import { useVoiceSessionSnapshot } from "./use-voice-session";
import type { AgentState, VoiceSession } from "./types";

function timeTooltip(timestamp: number): string {
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleTimeString(typeof navigator !== "undefined" && navigator.language ? navigator.language : "en-US", { timeStyle: "full" });
}

function AgentVisualiser({ state }: { state: AgentState }) {
  const active = state === "speaking" ? [0, 1, 2, 3, 4] : state === "thinking" ? [2] : state === "listening" ? [1, 3] : [];
  return (
    <div className="flex h-24 items-center justify-center gap-2" data-agent-state={state} aria-label={state}>
      {[0, 1, 2, 3, 4].map((i) => (
        <span
          key={i}
          className={cn("w-3 rounded-full transition-all", active.includes(i) ? "h-16 bg-[#1FD5F9] animate-pulse" : "h-4 bg-muted-foreground/40")}
        />
      ))}
    </div>
  );
}

export function VoiceSessionView(props: { session: VoiceSession; preConnectMessage: string; onEnd: () => void }) {
  const { t } = useI18n();
  const { session, preConnectMessage, onEnd } = props;
  const { messages, agentState } = useVoiceSessionSnapshot(session);
  const [transcriptOpen, setTranscriptOpen] = useState(false);
  const [microphoneOn, setMicrophoneOn] = useState(true);
  const [sharing, setSharing] = useState(false);
  const [draft, setDraft] = useState("");
  const [sending, setSending] = useState(false);
  const end = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    end.current?.scrollIntoView?.({ block: "end" });
  }, [messages]);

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
    <div className="fixed inset-0 z-40 flex flex-col bg-background" data-testid="voice-session-view">
      <div className={cn("flex flex-1 min-h-0 gap-4 p-6", transcriptOpen ? "flex-row" : "flex-col items-center justify-center")}>
        <div className={cn("flex flex-col items-center justify-center rounded-2xl border", transcriptOpen ? "w-48 shrink-0" : "w-full max-w-md")}>
          <AgentVisualiser state={agentState} />
          {messages.length === 0 && <p className="animate-pulse p-3 text-center text-muted-foreground">{preConnectMessage}</p>}
        </div>
        {transcriptOpen && (
          <div className="flex min-w-0 flex-1 flex-col gap-2 overflow-y-auto" role="log" aria-label="Transcript">
            {messages.map((m) => (
              <div key={m.id} title={timeTooltip(m.timestamp)} className={cn("max-w-[80%] rounded-2xl px-3 py-2", m.from?.isLocal ? "self-end bg-muted" : "self-start")}>
                <MessageResponse>{m.message}</MessageResponse>
              </div>
            ))}
            {agentState === "thinking" && <p className="text-muted-foreground" role="status">…</p>}
            <div ref={end} />
          </div>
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
          <Button disabled={!draft.trim() || sending} onClick={() => void send()} aria-label={sending ? t("agent.sending") : t("agent.send")}>
            <Send className="size-4" />
          </Button>
        </div>
      )}
      <div role="toolbar" aria-label={t("agent.controls")} className="flex justify-center gap-2 p-4">
        <Button
          variant={microphoneOn ? "secondary" : "outline"}
          size="icon"
          aria-label={t("agent.toggleMicrophone")}
          aria-pressed={microphoneOn}
          onClick={() => {
            const next = !microphoneOn;
            setMicrophoneOn(next);
            void session.setMicrophoneEnabled(next).catch(() => setMicrophoneOn(!next));
          }}
        >
          {microphoneOn ? <Mic className="size-4" /> : <MicOff className="size-4" />}
        </Button>
        <Button variant={sharing ? "secondary" : "outline"} size="icon" aria-label={t("agent.toggleScreen")} aria-pressed={sharing} onClick={() => setSharing((s) => !s)}>
          <MonitorUp className="size-4" />
        </Button>
        <Button variant={transcriptOpen ? "secondary" : "outline"} size="icon" aria-label={t("agent.toggleTranscript")} aria-pressed={transcriptOpen} onClick={() => setTranscriptOpen((o) => !o)}>
          <Captions className="size-4" />
        </Button>
        <Button variant="destructive" onClick={onEnd}>
          <PhoneOff className="size-4" />
          {t("agent.endCall")}
        </Button>
      </div>
    </div>
  );
}
