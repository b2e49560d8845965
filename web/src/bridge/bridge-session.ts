// What the bridge needs of the signed-in shell: whether the sign-in state is known, the user,
// the service base URL and the bearer header. The app shell fills it in; until then the poller
// waits for a known signed-in user.
import { create } from "zustand";
import { SERVICE_BASE_URL } from "@/shell/settings";

export interface BridgeSession {
  /** True once the sign-in state is known. */
  known: boolean;
  userId: string | null;
  /** The assistant service's base URL (the build's setting unless the shell says otherwise). */
  apiUrl: string;
  /** {"Authorization": "Bearer …"} while a session token is available, else {}. */
  getAuthHeaders: () => Promise<Record<string, string>>;
}

export const useBridgeSession = create<BridgeSession>(() => ({
  known: false,
  userId: null,
  apiUrl: SERVICE_BASE_URL,
  getAuthHeaders: () => Promise.resolve({}),
}));

export function connectBridgeSession(session: Partial<BridgeSession>): void {
  useBridgeSession.setState(session);
}
