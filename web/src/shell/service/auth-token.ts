// The bearer header of every request to the assistant service. `AuthTokenBridge` registers the
// SDK's session-token function while the root providers are mounted; nothing is cached here.
import { useEffect } from "react";
import { useAuth } from "@clerk/react";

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

/** Renders nothing; keeps the token getter pointed at the SDK's current session. */
export function AuthTokenBridge() {
  const { getToken } = useAuth();
  useEffect(() => {
    setSessionTokenGetter(() => getToken());
    return () => setSessionTokenGetter(() => Promise.resolve(null));
  }, [getToken]);
  return null;
}
