// Stand-ins for what the shell hosts but other features provide (voice session, companion
// controller, update notifier, onboarding state). Each renders nothing or answers the
// neutral value; wiring the real one replaces its import in app-shell.tsx or app-providers.tsx.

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

/** Whether the onboarding has been completed; until the preferences store exists there is none to do. */
export function useOnboardingCompleted(): boolean {
  return true;
}

export function CompanionController() {
  return null;
}

export function UpdateNotifier() {
  return null;
}
