// Events between the features of one page, sent on the window: each event's name and payload,
// declared once and used by its sender and its listeners. Any script of the page can send one,
// so a listener still checks the fields it reads.

/** A browser or computer sub-agent's progress report, shown by the chat as a tool activity. */
export interface AgentProgress {
  kind: "browser" | "computer";
  stage: string;
  detail: string;
  conversationId?: string;
  runId?: string;
}

/** A voice transcript message the service has stored in a conversation. */
export interface ConversationUpdated {
  conversationId: string;
  source: "voice";
  /** The service's answer for the stored message. */
  message: unknown;
  externalId: string;
  role: "user" | "assistant";
}

/** The voice transcript of a conversation starts or ends its final flush. */
export interface VoiceSync {
  conversationId: string;
  syncing: boolean;
}

export interface WindowEvents {
  "ulmio:agent-progress": AgentProgress;
  "ulmio:conversation-updated": ConversationUpdated;
  "ulmio:voice-sync": VoiceSync;
}

export type WindowEventName = keyof WindowEvents;

export function windowEvent<K extends WindowEventName>(name: K, detail: WindowEvents[K]): CustomEvent<WindowEvents[K]> {
  return new CustomEvent(name, { detail });
}

export function emitWindowEvent<K extends WindowEventName>(name: K, detail: WindowEvents[K]): void {
  window.dispatchEvent(windowEvent(name, detail));
}

/** Listens to `name` on the window; the returned function stops listening. */
export function onWindowEvent<K extends WindowEventName>(name: K, listener: (detail: WindowEvents[K]) => void): () => void {
  const handle = (event: Event) => listener((event as CustomEvent<WindowEvents[K]>).detail);
  window.addEventListener(name, handle);
  return () => window.removeEventListener(name, handle);
}
