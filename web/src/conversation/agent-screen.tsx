// The page at "/agent": the chat, kept mounted by the shell layout and shown on that route only.
import { ChatScreen } from "./chat-screen";

/** What the shell layout holds of the voice session: whether it runs, the active conversation. */
export interface AgentVoiceSession {
  isSessionActive: boolean;
  activeConversationId: string | null;
  setActiveConversationId: (id: string | null) => void;
  /** Starts the voice session for a conversation. */
  start: (conversationId: string) => Promise<void> | void;
  end: () => void;
}

export interface AgentScreenProps {
  /** Whether "/agent" is the current route. */
  isVisible?: boolean;
  voice?: AgentVoiceSession;
  language?: string;
  answerStyle?: string;
}

export function AgentScreen({ isVisible = true, voice, language, answerStyle }: AgentScreenProps) {
  return (
    <div data-slot="agent-screen" className="h-full min-h-0">
      <ChatScreen
        activeConversationId={voice?.activeConversationId}
        onActiveConversationIdChange={voice?.setActiveConversationId}
        onStartVoice={voice ? (id) => voice.start(id) : undefined}
        isVoiceActive={voice?.isSessionActive ?? false}
        language={language}
        answerStyle={answerStyle}
        isActiveRoute={isVisible}
      />
    </div>
  );
}

export default AgentScreen;
