// The sign-in session as the service client sees it: the bearer header of every request and the
// signed-in user. `SessionBridge` keeps both pointed at the SDK's current session while the root
// providers are mounted; no token is cached here.
import { useEffect } from "react";
import { useAuth } from "@clerk/react";
import { create } from "zustand";

export type SessionTokenGetter = () => Promise<string | null>;

let getter: SessionTokenGetter | null = null;

export function setSessionTokenGetter(next: SessionTokenGetter | null): void {
  getter = next;
}

export async function getSessionToken(): Promise<string | null> {
  return getter ? getter() : null;
}

/** {"Authorization": "Bearer <token>"} with a session, else {}. */
export async function getAuthHeaders(): Promise<Record<string, string>> {
  const token = await getSessionToken();
  return token ? { Authorization: `Bearer ${token}` } : {};
}

export interface SignedInState {
  /** True once the SDK knows whether someone is signed in. */
  known: boolean;
  /** The signed-in user's id, null while signed out or not yet known. */
  userId: string | null;
}

/** The signed-in state; tests set it with `setSignedInState`. */
export const useSignedInState = create<SignedInState>(() => ({ known: false, userId: null }));

export function setSignedInState(next: Partial<SignedInState>): void {
  useSignedInState.setState(next);
}

/** Hook: the signed-in user's id, null while signed out. */
export function useSignedInUserId(): string | null {
  return useSignedInState((state) => state.userId);
}

/** Renders nothing; keeps the token getter and the signed-in state on the SDK's current session. */
export function SessionBridge() {
  const { getToken, isLoaded, isSignedIn, userId } = useAuth();
  useEffect(() => {
    setSessionTokenGetter(() => getToken());
    return () => setSessionTokenGetter(() => Promise.resolve(null));
  }, [getToken]);
  useEffect(() => {
    setSignedInState({ known: isLoaded, userId: isSignedIn ? (userId ?? null) : null });
  }, [isLoaded, isSignedIn, userId]);
  return null;
}
