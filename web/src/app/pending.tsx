// Stand-ins for what the shell hosts but other features provide (voice session, agent screen,
// ...). Each renders nothing or answers the neutral value; wiring the real one replaces its
// import in app-shell.tsx or app-providers.tsx.

export interface VoiceSession {
  isSessionActive: boolean;
  activeConversationId: string | null;
  setActiveConversationId: (id: string | null) => void;
  start: () => void;
  end: () => void;
}

const idleVoiceSession: VoiceSession = {
  isSessionActive: false,
  activeConversationId: null,
  setActiveConversationId: () => {},
  start: () => {},
  end: () => {},
};

export function useVoiceSession(): VoiceSession {
  return idleVoiceSession;
}

export function AgentScreen(_props: { isVisible: boolean; voice: VoiceSession }) {
  return null;
}
