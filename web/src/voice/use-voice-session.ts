import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useStore } from "zustand";
import { toast } from "@/shell/toaster";
import { useI18n } from "@/shell/i18n";
import { serviceClient } from "@/shell/service/client";
import { VoiceSessionController } from "./controller";
import { voicePorts } from "./ports";
import { VoiceTranscriptSync } from "./transcript-sync";
import type { VoiceSession } from "./types";

/** The shell layout's voice session: one controller for as long as the layout is mounted. */
export function useVoiceSessionController() {
  const { t } = useI18n();
  const [controller] = useState(
    () => new VoiceSessionController({ ...voicePorts(), errorToast: (message) => toast.error(message), translate: (key) => t(key) }),
  );
  useEffect(() => () => controller.dispose(), [controller]);
  const state = useStore(controller.store);
  return {
    session: controller.session,
    isSessionActive: state.isSessionActive,
    activeConversationId: state.activeConversationId,
    setActiveConversationId: state.setActiveConversationId,
    start: (conversationId: string) => controller.start(conversationId),
    end: () => void controller.end(),
  };
}

/** Re-renders on every change of the session: connection, messages, agent state. */
export function useVoiceSessionSnapshot(session: VoiceSession) {
  const subscribe = useCallback((listener: () => void) => session.subscribe(listener), [session]);
  const messages = useSyncExternalStore(subscribe, () => session.messages());
  const agentState = useSyncExternalStore(subscribe, () => session.agentState());
  const connected = useSyncExternalStore(subscribe, () => session.isConnected());
  return { messages, agentState, connected };
}

/** The session's media: toggles, the shown video tracks and the active devices. */
export function useVoiceMedia(session: VoiceSession) {
  const subscribe = useCallback((listener: () => void) => session.subscribe(listener), [session]);
  return useSyncExternalStore(subscribe, () => session.media());
}

/** Samples a level (0 to 1) every `intervalMs` while `active`; 0 otherwise. */
export function useSampledLevel(read: () => number, active: boolean, intervalMs = 100): number {
  const [level, setLevel] = useState(0);
  const reader = useRef(read);
  reader.current = read;
  useEffect(() => {
    if (!active) {
      setLevel(0);
      return;
    }
    setLevel(reader.current());
    const timer = setInterval(() => setLevel(reader.current()), intervalMs);
    return () => clearInterval(timer);
  }, [active, intervalMs]);
  return level;
}

/** Stores the session's transcript in the conversation while mounted; flushes on unmount. */
export function useVoiceTranscriptSync(options: {
  conversationId: string | null;
  session: VoiceSession;
  enabled?: boolean;
  settleDelayMs?: number;
}) {
  const { conversationId, session, enabled = true, settleDelayMs } = options;
  useEffect(() => {
    if (!conversationId || !enabled) return;
    const sync = new VoiceTranscriptSync({ conversationId, client: serviceClient(), settleDelayMs });
    sync.update(session.messages());
    const unsubscribe = session.subscribe(() => sync.update(session.messages()));
    return () => {
      unsubscribe();
      void sync.stop();
    };
  }, [conversationId, enabled, settleDelayMs, session]);
}
