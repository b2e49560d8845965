// What the bridge needs of the signed-in shell: whether the sign-in state is known, and the user.
// The app shell fills it in; until then the poller waits for a known signed-in user.
import { create } from "zustand";

export interface BridgeSession {
  /** True once the sign-in state is known. */
  known: boolean;
  userId: string | null;
}

export const useBridgeSession = create<BridgeSession>(() => ({ known: false, userId: null }));

export function connectBridgeSession(session: Partial<BridgeSession>): void {
  useBridgeSession.setState(session);
}
