// The auth-state event between this window and the native half. Each side sends every change
// of its state to every target and ignores what it sent itself.
import { currentWindowLabel } from "@/shell/api/core";
import { emit, listen } from "@/shell/api/event";
import type { ClientJSON, ClerkAuthEventPayload } from "./fapi-mappers";
import { logger } from "./logger";

export const AUTH_EVENT = "plugin-clerk-auth-cb";

export interface ClerkAuthEvent {
  source: string;
  payload: ClerkAuthEventPayload;
}

/** The client as the SDK holds it: only what the comparison reads. */
export interface ClientLike {
  id?: string;
  lastActiveSessionId: string | null;
  sessions: ReadonlyArray<{ id: string }>;
}

/** The window label, read once when the module loads ("main"). */
const windowLabel = currentWindowLabel();

export function emitAuthEvent(payload: ClerkAuthEventPayload): void {
  logger.debug({ payload }, "Plugin:clerk: emitting auth event");
  const event: ClerkAuthEvent = { source: windowLabel, payload };
  emit(AUTH_EVENT, event).catch((error: unknown) => {
    logger.error({ error }, "Plugin:clerk: failed to emit auth event");
  });
}

/** True when the received client is not the one the SDK holds (another user, session or set). */
export function authEventChanged(sdkClient: ClientLike | null | undefined, received: ClientJSON): boolean {
  if (!sdkClient) return true;
  if (sdkClient.id !== received.id) return true;
  if ((sdkClient.lastActiveSessionId ?? null) !== (received.last_active_session_id ?? null)) return true;
  const ours = sdkClient.sessions.map((s) => s.id).sort();
  const theirs = (received.sessions ?? []).map((s) => s.id).sort();
  return ours.length !== theirs.length || ours.some((id, i) => id !== theirs[i]);
}

/** Listens to auth events from other senders; they are logged, the SDK's state stays as it is. */
export async function listenAuthEvents(sdk: { client?: ClientLike | null }): Promise<void> {
  await listen<ClerkAuthEvent>(AUTH_EVENT, (event) => {
    const authEvent = event.payload;
    if (!authEvent || authEvent.source === windowLabel) return;
    logger.debug({ authEvent }, "Plugin:clerk: received auth event");
    if (authEvent.payload?.client && authEventChanged(sdk.client, authEvent.payload.client)) {
      logger.debug({}, "Plugin:clerk: refreshing session");
    }
  });
}
