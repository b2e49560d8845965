// The page at "/agent": the chat, kept mounted by the shell layout and shown on that route only.
import { lazy, Suspense } from "react";
import { AnimatePresence, motion } from "motion/react";
import { useI18n } from "@/shell/i18n";
import { keepOffBrowserAnimations } from "@/shell/ui/motion";
import type { VoiceSession } from "@/voice/types";
import { useVoiceTranscriptSync } from "@/voice/use-voice-session";
import { ChatScreen, type ChatRoute } from "@/conversation";

// The overlay's view, its controls and visualiser load with the first voice start, beside the
// room SDK: most runs never start a voice session.
const loadVoiceSessionView = () => import("@/voice/voice-session-view");
const VoiceSessionView = lazy(() => loadVoiceSessionView().then((module) => ({ default: module.VoiceSessionView })));

/** What the shell layout holds of the voice session: whether it runs, the active conversation. */
export interface AgentVoiceSession {
  isSessionActive: boolean;
  activeConversationId: string | null;
  setActiveConversationId: (id: string | null) => void;
  /** Starts the voice session for a conversation. */
  start: (conversationId: string) => Promise<void> | void;
  end: () => void;
  /** The room session the overlay shows while the voice session is active. */
  session?: VoiceSession;
}

export interface AgentScreenProps {
  /** Whether "/agent" is the current route. */
  isVisible?: boolean;
  voice?: AgentVoiceSession;
  language?: string;
  answerStyle?: string;
  /** The router's location, handed to the chat so that it takes in each navigation's state. */
  route?: ChatRoute;
}

/** Covers the chat while the voice session runs and keeps its transcript in the conversation. */
function VoiceOverlay({ session, conversationId, onEnd }: { session: VoiceSession; conversationId: string | null; onEnd: () => void }) {
  const { t } = useI18n();
  useVoiceTranscriptSync({ conversationId, session });
  return (
    <motion.div
      data-slot="voice-overlay"
      className="absolute inset-0 z-30 bg-background"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.15 }}
      onUpdate={keepOffBrowserAnimations}
    >
      {/* Asked for at the start, so in before the fade-in shows anything. */}
      <Suspense fallback={null}>
        <VoiceSessionView session={session} preConnectMessage={t("agent.welcome")} onEnd={onEnd} />
      </Suspense>
    </motion.div>
  );
}

export function AgentScreen({ isVisible = true, voice, language, answerStyle, route }: AgentScreenProps) {
  const session = voice?.isSessionActive ? voice.session : undefined;
  return (
    <div data-slot="agent-screen" className="relative h-full min-h-0">
      <ChatScreen
        activeConversationId={voice?.activeConversationId}
        onActiveConversationIdChange={voice?.setActiveConversationId}
        onStartVoice={
          voice
            ? (id) => {
                void loadVoiceSessionView().catch(() => {});
                return voice.start(id);
              }
            : undefined
        }
        isVoiceActive={voice?.isSessionActive ?? false}
        language={language}
        answerStyle={answerStyle}
        isActiveRoute={isVisible}
        route={route}
      />
      <AnimatePresence>
        {voice && session && <VoiceOverlay key="voice" session={session} conversationId={voice.activeConversationId} onEnd={voice.end} />}
      </AnimatePresence>
    </div>
  );
}

export default AgentScreen;
