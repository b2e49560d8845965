// The web UI's one client of the assistant service: the base URL, the headers a request carries
// (bearer, desktop id) and the fetch. Every feature takes it from here; the app's defaults are the
// build's setting, the sign-in session's token and this installation's id. Tests put in a fake
// with `configureServiceClient`, or hand one to a unit that takes a client.
import { SERVICE_BASE_URL } from "@/shell/settings";
import { getAuthHeaders } from "./session";
import { DESKTOP_ID_HEADER, getDesktopId } from "./desktop-id";

export type AuthHeaders = Record<string, string>;

export interface ServiceClient {
  /** The base URL without trailing "/"s, so that paths starting with "/" join it ("" when unset). */
  readonly baseUrl: string;
  /** {"Authorization": "Bearer <token>"} with a session, else {}. */
  authHeaders: () => Promise<AuthHeaders> | AuthHeaders;
  /** The id by which the service's queue knows this installation. */
  desktopId: () => string;
  fetch: typeof fetch;
}

export type ServiceClientParts = Partial<ServiceClient>;

const defaults: ServiceClient = {
  baseUrl: SERVICE_BASE_URL,
  authHeaders: getAuthHeaders,
  desktopId: getDesktopId,
  // Looked up at each call, so that a page's (or a test's) replaced fetch counts.
  fetch: (input, init) => fetch(input, init),
};

/** A client with the given parts over the app's defaults; the base URL is trimmed here, once. */
export function createServiceClient(parts: ServiceClientParts = {}): ServiceClient {
  const client = { ...defaults, ...parts };
  const fetchWith = client.fetch;
  return {
    ...client,
    baseUrl: client.baseUrl.replace(/\/+$/, ""),
    // Called unbound, which the browser's own fetch needs.
    fetch: (input, init) => fetchWith(input, init),
  };
}

let current = createServiceClient();

export function serviceClient(): ServiceClient {
  return current;
}

export function configureServiceClient(parts: ServiceClientParts): void {
  current = createServiceClient({ ...current, ...parts });
}

export function resetServiceClient(): void {
  current = createServiceClient();
}

/** The base URL followed by `path`. */
export function serviceUrl(path: string, client: ServiceClient = current): string {
  return `${client.baseUrl}${path}`;
}

/** The header that names this installation; chat, desktop-queue and voice-token requests carry it. */
export function desktopIdHeader(client: ServiceClient = current): AuthHeaders {
  return { [DESKTOP_ID_HEADER]: client.desktopId() };
}

/** "Content-Type" JSON and the bearer header (none without a session). */
export async function serviceHeaders(client: ServiceClient = current): Promise<AuthHeaders> {
  return { "Content-Type": "application/json", ...(await client.authHeaders()) };
}
