// Stand-ins for what the shell hosts but other features provide (agent screen,
// companion controller, update notifier, onboarding state). Each renders nothing or answers the
// neutral value; wiring the real one replaces its import in app-shell.tsx or app-providers.tsx.

/** Whether the onboarding has been completed; until the preferences store exists there is none to do. */
export function useOnboardingCompleted(): boolean {
  return true;
}

export function AgentScreen(_props: { isVisible: boolean; voice: unknown }) {
  return null;
}

export function CompanionController() {
  return null;
}

export function UpdateNotifier() {
  return null;
}
