// The page at "/agent": the chat, kept mounted by the shell layout and shown on that route only.
import { ChatScreen } from "./chat-screen";

export interface AgentScreenProps {
  activeConversationId?: string | null;
  onActiveConversationIdChange?: (id: string | null) => void;
  /** Starts the voice session for a conversation; absent while voice is not offered. */
  onStartVoice?: (conversationId: string) => Promise<void> | void;
  isVoiceActive?: boolean;
  language?: string;
  answerStyle?: string;
  isActiveRoute?: boolean;
}

export function AgentScreen(props: AgentScreenProps) {
  return (
    <div data-slot="agent-screen" className="h-full min-h-0">
      <ChatScreen {...props} />
    </div>
  );
}

export default AgentScreen;
