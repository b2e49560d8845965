// Sends the authentication SDK's requests through the shell's HTTP client. A request marked
// with `x-native-fetch` leaves through the HTTP plugin; that plugin's own IPC call then passes
// here once more and gets the page's user agent and, for a request marked "x-no-origin", an
// empty origin, so the service sees a native client rather than a web page.
import { fetch as shellFetch } from "@/shell/api/http";

export const NATIVE_FETCH_HEADER = "x-native-fetch";
const NO_ORIGIN_HEADER = "x-no-origin";
const HTTP_FETCH_PATH = "/plugin:http|fetch";

/** The page's own fetch, taken before the bridge replaces it. */
const pageFetch: typeof fetch = globalThis.fetch.bind(globalThis);
let installed = false;

/** Whether a request asks to go through the shell's HTTP client. */
export function carriesNativeMarker(input: RequestInfo | URL, init?: RequestInit): boolean {
  const headers = init?.headers;
  if (headers !== undefined && headers !== null) {
    if (headers instanceof Headers) return headers.has(NATIVE_FETCH_HEADER);
    if (Array.isArray(headers)) return headers.some((pair) => pair[0] === NATIVE_FETCH_HEADER);
    return Boolean(headers[NATIVE_FETCH_HEADER]);
  }
  return input instanceof Request && input.headers.has(NATIVE_FETCH_HEADER);
}

function urlOf(input: RequestInfo | URL): URL | null {
  try {
    if (input instanceof URL) return input;
    if (input instanceof Request) return new URL(input.url);
    return new URL(String(input));
  } catch {
    return null;
  }
}

function isHttpFetchCall(input: RequestInfo | URL, init?: RequestInit): init is RequestInit & { body: string } {
  if (typeof init?.body !== "string") return false;
  const url = urlOf(input);
  if (!url) return false;
  try {
    return decodeURIComponent(url.pathname) === HTTP_FETCH_PATH;
  } catch {
    return false;
  }
}

function isHeaderPair(entry: unknown): entry is [string, string] {
  return Array.isArray(entry) && entry.length === 2 && typeof entry[0] === "string" && typeof entry[1] === "string";
}

/**
 * The HTTP plugin's fetch body with the page's user agent and origin added to its headers.
 * Throws when the body has no clientConfig object or no list of header pairs.
 */
export function rewriteHttpFetchBody(body: string, userAgent: string, origin: string): string {
  const parsed = JSON.parse(body) as { clientConfig?: unknown };
  const config = parsed?.clientConfig;
  if (typeof config !== "object" || config === null || Array.isArray(config)) {
    throw new Error("Plugin:clerk: the fetch body has no clientConfig");
  }
  const headers = (config as { headers?: unknown }).headers;
  if (!Array.isArray(headers) || !headers.every(isHeaderPair)) {
    throw new Error("Plugin:clerk: the fetch body has no headers");
  }
  const noOrigin = headers.some(([name]) => name === NO_ORIGIN_HEADER);
  const rewritten: [string, string][] = [...headers, ["User-Agent", userAgent], ["Origin", noOrigin ? "" : origin]];
  return JSON.stringify({ clientConfig: { ...config, headers: rewritten } });
}

/** The page's fetch with the two detours above. */
export async function bridgedFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  if (carriesNativeMarker(input, init)) {
    return shellFetch(input instanceof Request ? input : String(input instanceof URL ? input.href : input), init);
  }
  if (isHttpFetchCall(input, init)) {
    const body = rewriteHttpFetchBody(init.body, navigator.userAgent, window.location.origin);
    return pageFetch(input, { ...init, body });
  }
  return pageFetch(input, init);
}

/** Replaces the page's fetch with `bridgedFetch`, once per page. */
export function installFetchBridge(): void {
  if (installed) return;
  installed = true;
  globalThis.fetch = bridgedFetch;
}
