// The sign-in plugin's three commands, typed.
import { invoke } from "./invoke";

/** The client and environment resources in the service's JSON form, and the publishable key. */
export interface ClerkInitResponse {
  environment: Record<string, unknown>;
  client: Record<string, unknown>;
  publishableKey: string;
}

// The client authorization header as the native half holds it, once this page has read or
// written it. The native half changes it only while it loads (during "initialize") and when this
// page sets it, so the SDK's requests (a token refresh every minute or so) need not ask again.
// `changes` counts every initialize and set that started or ended: an answer that overlapped one
// is not kept, as two calls need not reach the native half in the order they were made.
let known: { header: string | null } | null = null;
let changes = 0;
let changing = 0;

async function change<T>(call: () => Promise<T>, settled?: () => void): Promise<T> {
  known = null;
  changes++;
  changing++;
  const mine = changes;
  try {
    const value = await call();
    if (settled && changes === mine && changing === 1) settled();
    return value;
  } finally {
    changing--;
    changes++;
  }
}

export function initializeNative(): Promise<ClerkInitResponse> {
  return change(() => invoke<ClerkInitResponse>("plugin:clerk|initialize"));
}

export async function getClientAuthorizationHeader(): Promise<string | null> {
  if (known) return known.header;
  const asked = changes;
  const header = await invoke<string | null>("plugin:clerk|get_client_authorization_header");
  if (changes === asked && changing === 0) known = { header };
  return header;
}

/** Whether the native half is known to hold `header` already. */
export function holdsClientAuthorizationHeader(header: string | null): boolean {
  return known !== null && known.header === header;
}

export function setClientAuthorizationHeader(header: string | null): Promise<void> {
  return change(
    () => invoke<void>("plugin:clerk|set_client_authorization_header", { header }),
    () => (known = { header }),
  );
}
