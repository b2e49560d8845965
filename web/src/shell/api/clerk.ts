// The sign-in plugin's three commands, typed.
import { invoke } from "./invoke";

/** The client and environment resources in the service's JSON form, and the publishable key. */
export interface ClerkInitResponse {
  environment: Record<string, unknown>;
  client: Record<string, unknown>;
  publishableKey: string;
}

export function initializeNative(): Promise<ClerkInitResponse> {
  return invoke<ClerkInitResponse>("plugin:clerk|initialize");
}

export function getClientAuthorizationHeader(): Promise<string | null> {
  return invoke<string | null>("plugin:clerk|get_client_authorization_header");
}

export function setClientAuthorizationHeader(header: string | null): Promise<void> {
  return invoke<void>("plugin:clerk|set_client_authorization_header", { header });
}
