// In chat the service's agent queues desktop requests; this loop takes one at a time, runs it
// while watching whether the service still wants it, and posts the result back.
import { useEffect } from "react";
import { isShell } from "@/shell/api/core";
import { desktopQueueMark, desktopQueueMarkStartedAhead, desktopQueueNext, desktopQueuePost } from "@/shell/api/commands";
import { denyAllApprovals } from "./approvals";
import { isPlainObject } from "./method-kit";
import { runDesktopMethod } from "./method-table";
import { getAgentUser, restorePersistedGrants, setAgentUser } from "./path-policy";
import { desktopIdHeader, serviceClient, serviceUrl, type ServiceClient } from "@/shell/service/client";
import { useSignedInState } from "@/shell/service/session";

export const MAX_ERROR_LENGTH = 1_000;
/**
 * The result of an action that ran is posted again, with the back-off, while the service is
 * failing or slow, and given up only once it is this old: by then the agent's turn that asked
 * for it is long over. The loop takes no other request meanwhile.
 */
export const RESULT_KEEP_MS = 10 * 60_000;
const WATCH_INTERVAL_MS = 400;

export function backoff(failures: number): number {
  return Math.min(400 * 2 ** Math.min(failures, 4), 5_000);
}

/** Waits `ms`; ends early, without error, when `signal` fires. */
export function wait(ms: number, signal: AbortSignal): Promise<void> {
  if (signal.aborted) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      signal.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal.addEventListener("abort", done, { once: true });
  });
}

export interface DesktopRequest {
  request_id: string;
  method: string;
  payload: Record<string, unknown>;
}

export function isDesktopRequest(value: unknown): value is DesktopRequest {
  if (!isPlainObject(value)) return false;
  const { request_id, method, payload } = value;
  return typeof request_id === "string" && request_id !== "" && typeof method === "string" && method !== "" && isPlainObject(payload);
}

export type ResultUpload = { request_id: string; result: unknown; error: null } | { request_id: string; error: string };

/** What one wait for the next request gave: the service's status, its body, and whether an earlier page started it. */
export interface QueueAnswer {
  status: number;
  json: () => Promise<unknown>;
  resumed: boolean;
}

/** The result posted for a request an earlier page started and never finished: it is not run twice. */
export const RESUMED_ERROR = "The app's page stopped while this request was running, so it was not finished.";

export interface DesktopQueueOptions {
  /** The service's base URL, bearer header, desktop id and fetch; the app's one client by default. */
  client?: ServiceClient;
  signal: AbortSignal;
  sleep?: (ms: number, signal: AbortSignal) => Promise<void>;
  run?: typeof runDesktopMethod;
  restore?: () => Promise<void>;
  /**
   * The user the loop serves. Whenever an await ends and the signed-in user (`currentUser`) is
   * no longer this one, the loop stops without acting: one user's request never runs, nor is
   * answered, in another user's session.
   */
  userId?: string;
  currentUser?: () => string | null;
  now?: () => number;
  /**
   * Waits for the next request with the given bearer headers; by default the page asks the
   * service itself. Null when there is no answer to read.
   */
  takeNext?: (auth: Record<string, string>) => Promise<QueueAnswer | null>;
  /**
   * Tells whoever holds the wait that a request was started (finished false) or finished. The
   * request runs once the "started" mark resolves: it must then be recorded before anything the
   * request does there.
   */
  mark?: (requestId: string, finished: boolean) => Promise<void>;
  /**
   * Posts a result with the given bearer headers and gives the service's status; by default the
   * page posts it itself. Whoever posts it this way also finishes the request once the status
   * settles it.
   */
  postResult?: (auth: Record<string, string>, requestId: string, body: string) => Promise<number>;
}

const isAbort = (failure: unknown) => failure instanceof DOMException && failure.name === "AbortError";
const hasBearer = (headers: Record<string, string>) =>
  Object.entries(headers).some(([name, value]) => name.toLowerCase() === "authorization" && value !== "");

/** The queue loop; returns when `signal` fires. */
export async function runDesktopQueue(options: DesktopQueueOptions): Promise<void> {
  const { signal } = options;
  const client = options.client ?? serviceClient();
  const sleep = options.sleep ?? wait;
  const run = options.run ?? runDesktopMethod;
  const restore = options.restore ?? restorePersistedGrants;
  const restoreQuietly = () => restore().catch(() => {});
  const currentUser = options.currentUser ?? getAgentUser;
  const now = options.now ?? Date.now;
  const stillServing = () => !signal.aborted && (options.userId === undefined || currentUser() === options.userId);

  const send = (path: string, init: RequestInit, loopSignal: AbortSignal, auth: Record<string, string>) =>
    client.fetch(serviceUrl(path, client), {
      ...init,
      cache: "no-store",
      signal: loopSignal,
      headers: { ...(init.headers as Record<string, string>), ...auth, ...desktopIdHeader(client) },
    });
  const request = async (path: string, init: RequestInit, loopSignal: AbortSignal): Promise<Response | null> => {
    const auth = await client.authHeaders();
    return hasBearer(auth) ? send(path, init, loopSignal, auth) : null;
  };

  // The wait and the post may be held outside the page and go on after this loop stops: stop
  // listening then.
  const stopped = new Promise<null>((resolve) => {
    if (signal.aborted) resolve(null);
    signal.addEventListener("abort", () => resolve(null), { once: true });
  });

  const watch = async (requestId: string, controller: AbortController): Promise<void> => {
    const path = `/api/chat/desktop/status/${encodeURIComponent(requestId)}?wait_seconds=25`;
    let failures = 0;
    while (!controller.signal.aborted) {
      await sleep(failures === 0 ? WATCH_INTERVAL_MS : backoff(failures), controller.signal);
      if (controller.signal.aborted) return;
      try {
        const response = await request(path, { headers: { Accept: "application/json" } }, controller.signal);
        if (response === null || !response.ok) {
          failures += 1;
          continue;
        }
        const status: unknown = await response.json();
        if (!isPlainObject(status) || status.active !== true) {
          controller.abort();
          return;
        }
        failures = 0;
      } catch (failure) {
        if (isAbort(failure) || controller.signal.aborted) return;
        failures += 1;
      }
    }
  };

  const settles = (status: number) => (status >= 200 && status < 300) || status === 404 || status === 409 || status === 410;
  const retries = (status: number) => status === 401 || status === 403 || status === 429 || status >= 500;
  // True when the result went to whoever holds the wait and the service's status settled it:
  // the request is finished there already.
  const post = async (upload: ResultUpload): Promise<boolean> => {
    const body = JSON.stringify(upload);
    const keptUntil = now() + RESULT_KEEP_MS;
    for (let attempt = 0; stillServing(); attempt += 1) {
      if (attempt > 0) {
        if (now() >= keptUntil) break;
        await sleep(backoff(attempt - 1), signal);
      }
      if (!stillServing()) return false;
      try {
        let status: number;
        if (options.postResult) {
          const auth = await client.authHeaders();
          if (!hasBearer(auth)) continue;
          status = (await Promise.race([options.postResult(auth, upload.request_id, body), stopped])) ?? 0;
          if (signal.aborted) return false;
        } else {
          const response = await request(
            "/api/chat/desktop/result",
            { method: "POST", headers: { "Content-Type": "application/json" }, body },
            signal,
          );
          if (response === null) continue;
          status = response.status;
        }
        if (settles(status)) return options.postResult !== undefined;
        if (retries(status)) continue;
        console.warn(`[desktop-queue] result for ${upload.request_id} refused with status ${status}`);
        return options.postResult !== undefined;
      } catch (failure) {
        if (isAbort(failure) || signal.aborted) return false;
      }
    }
    if (stillServing()) console.warn(`[desktop-queue] result for ${upload.request_id} given up`);
    return false;
  };

  const takeNext =
    options.takeNext ??
    (async (auth: Record<string, string>): Promise<QueueAnswer> => {
      const response = await send("/api/chat/desktop/next", { headers: { Accept: "application/json" } }, signal, auth);
      return { status: response.status, json: () => response.json(), resumed: false };
    });
  const mark = (requestId: string, finished: boolean) => (options.mark ?? (async () => {}))(requestId, finished).catch(() => {});

  await restoreQuietly();
  if (!stillServing()) return;
  let failures = 0;
  const backOff = async () => {
    await sleep(backoff(failures), signal);
    failures += 1;
  };
  while (!signal.aborted) {
    try {
      const auth = await client.authHeaders();
      if (signal.aborted) return;
      const answer = hasBearer(auth) ? await Promise.race([takeNext(auth), stopped]) : null;
      if (signal.aborted) return;
      if (answer === null || (answer.status !== 200 && answer.status !== 204)) {
        await backOff();
        continue;
      }
      if (answer.status === 204) {
        failures = 0;
        continue;
      }
      const queued: unknown = await answer.json();
      if (!stillServing()) return;
      if (!isDesktopRequest(queued)) {
        // Not kept for the next wait either: it would come back every time.
        if (isPlainObject(queued) && typeof queued.request_id === "string") await mark(queued.request_id, true);
        await backOff();
        continue;
      }
      failures = 0;
      if (answer.resumed) {
        // An earlier page of this app started it and stopped (its process ended): it may have
        // acted already, so it is answered as failed rather than run a second time.
        const finished = await post({ request_id: queued.request_id, error: RESUMED_ERROR });
        if (stillServing() && !finished) await mark(queued.request_id, true);
        continue;
      }
      await restoreQuietly();
      // Signing out or switching users while the grants were restored ends this loop; the
      // request stays unanswered in the queue of the user who asked for it.
      if (!stillServing()) return;
      await mark(queued.request_id, false);

      const controller = new AbortController();
      const abortRequest = () => controller.abort();
      signal.addEventListener("abort", abortRequest, { once: true });
      const watcher = watch(queued.request_id, controller);
      let upload: ResultUpload;
      try {
        const result = await run(queued.method, queued.payload, { signal: controller.signal });
        upload = { request_id: queued.request_id, result: result === undefined ? null : result, error: null };
      } catch (failure) {
        const text = failure instanceof Error ? failure.message : "Desktop action failed";
        upload = { request_id: queued.request_id, error: text.slice(0, MAX_ERROR_LENGTH) };
      } finally {
        signal.removeEventListener("abort", abortRequest);
        controller.abort();
        await watcher;
      }
      if (!stillServing()) return;
      const finished = await post(upload);
      if (stillServing() && !finished) await mark(queued.request_id, true);
    } catch (failure) {
      if (signal.aborted || isAbort(failure)) return;
      await backOff();
    }
  }
}

const bearerOf = (auth: Record<string, string>) => Object.entries(auth).find(([name]) => name.toLowerCase() === "authorization")?.[1] ?? "";

/**
 * The wait, its marks and the result post through the desktop application, which keeps what it
 * took until finished, and posts on the connection it waits on.
 */
export function shellHeldQueue(user: string): Pick<DesktopQueueOptions, "takeNext" | "mark" | "postResult"> {
  return {
    takeNext: async (auth) => {
      const answer = await desktopQueueNext(user, bearerOf(auth), serviceClient().desktopId());
      return { status: answer.status, json: () => Promise.resolve(JSON.parse(answer.body) as unknown), resumed: answer.resumed };
    },
    mark: async (requestId, finished) => {
      if (finished) {
        await desktopQueueMark(user, requestId, true);
        return;
      }
      // Everything the request does there is a later call of this page, which carries the mark
      // and has it recorded first: no need to wait for its own answer.
      desktopQueueMarkStartedAhead(user, requestId).catch(() => {});
    },
    postResult: async (auth, requestId, body) =>
      (await desktopQueuePost(user, bearerOf(auth), serviceClient().desktopId(), requestId, body)).status,
  };
}

export interface DesktopRequestPollerOptions {
  enabled?: boolean;
}

export function useDesktopRequestPoller({ enabled = true }: DesktopRequestPollerOptions = {}): void {
  const known = useSignedInState((s) => s.known);
  const userId = useSignedInState((s) => s.userId);

  useEffect(() => {
    if (known) setAgentUser(userId);
  }, [known, userId]);

  useEffect(() => {
    const client = serviceClient();
    if (!enabled || !known || userId === null || client.baseUrl === "") return;
    const controller = new AbortController();
    const user = userId.trim();
    void runDesktopQueue({
      client,
      userId: user,
      signal: controller.signal,
      // In the app the wait is held by the desktop side, so a request outlives a page that dies.
      ...(isShell() ? shellHeldQueue(user) : {}),
    }).catch((failure: unknown) => console.error("[desktop-queue] stopped:", failure));
    return () => {
      controller.abort();
      denyAllApprovals();
    };
  }, [enabled, known, userId]);
}

/** Runs the queue loop for the signed-in user; renders nothing. */
export function DesktopRequestPoller() {
  useDesktopRequestPoller();
  return null;
}
