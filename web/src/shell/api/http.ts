// HTTP requests made by the desktop shell instead of the page: they carry the application's
// cookie jar and no browser origin. Only https URLs are fetched; others fail with
// "url not allowed on the configured scope: " and the URL.
import { invoke } from "./invoke";

export interface ShellFetchInit extends RequestInit {
  /** Milliseconds allowed for connecting. */
  connectTimeout?: number;
  /** Redirects followed at most (0: none). */
  maxRedirections?: number;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
  /** The whole body, when it had ended by the time the head was told: there is nothing to read. */
  body?: string;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

function abortError(): DOMException {
  return new DOMException("Request cancelled", "AbortError");
}

/** Like the page's fetch, but made by the shell. */
export async function fetch(input: string | URL | Request, init: ShellFetchInit = {}): Promise<Response> {
  const signal = init.signal ?? (input instanceof Request ? input.signal : undefined);
  if (signal?.aborted) throw abortError();

  const request = new Request(input, init);
  // A plain Headers object keeps every header the caller set (a Request drops some).
  const headers = init.headers !== undefined ? new Headers(init.headers) : request.headers;
  const body = new Uint8Array(await request.arrayBuffer());

  const rid = await invoke<number>("plugin:http|fetch", {
    clientConfig: {
      method: request.method,
      url: request.url,
      headers: [...headers.entries()],
      data: body.length > 0 ? bytesToBase64(body) : null,
      connectTimeout: init.connectTimeout,
      maxRedirections: init.maxRedirections,
    },
  });

  const cancel = () => {
    void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
  };
  signal?.addEventListener("abort", cancel, { once: true });

  let head: ResponseHead;
  try {
    head = await invoke<ResponseHead>("plugin:http|fetch_send", { rid });
  } catch (error) {
    if (signal?.aborted) throw abortError();
    throw error;
  } finally {
    signal?.removeEventListener("abort", cancel);
  }

  const bodyRid = head.rid;
  const whole = head.body === undefined ? null : base64ToBytes(head.body);
  const stream =
    NULL_BODY_STATUSES.has(head.status) || whole
      ? null
      : new ReadableStream<Uint8Array>({
          async pull(controller) {
            const chunk = await invoke<{ data: string; done: boolean }>("plugin:http|fetch_read_body", {
              rid: bodyRid,
            });
            // The shell sends the last data together with the end when the body has already ended.
            if (chunk.data !== "") controller.enqueue(base64ToBytes(chunk.data));
            if (chunk.done) controller.close();
          },
          async cancel() {
            await invoke("plugin:http|fetch_cancel_body", { rid: bodyRid });
          },
        });
  if (stream && signal) {
    signal.addEventListener("abort", () => void stream.cancel().catch(() => undefined), { once: true });
  }

  const response = new Response(NULL_BODY_STATUSES.has(head.status) ? null : ((whole as Uint8Array<ArrayBuffer> | null) ?? stream), {
    status: head.status,
    statusText: head.statusText,
    headers: head.headers,
  });
  Object.defineProperty(response, "url", { value: head.url });
  return response;
}
