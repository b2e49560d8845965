// Stand-ins for what the shell hosts but other features provide (agent screen, ...). Each renders
// nothing or answers the neutral value; wiring the real one replaces its import in app-shell.tsx or
// app-providers.tsx.

export function AgentScreen(_props: { isVisible: boolean; voice: unknown }) {
  return null;
}
