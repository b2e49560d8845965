// The assistant service's desktop request queue: the agent's requests wait here until the
// signed-in user's desktop takes them (GET next), the desktop watches whether each is still
// wanted (GET status, held) and posts its result (POST result). Control endpoints let tests
// enqueue requests, cancel them, shape the answers and read what was posted.
import { randomUUID } from "node:crypto";
import type { ServerResponse } from "node:http";
import type { DevRequest, DevService } from "../app.js";
import { desktopQueueFrom, setDesktopQueue } from "./chat.js";

type RequestState = "queued" | "active" | "cancelled" | "answered";

interface QueuedDesktopRequest {
  request_id: string;
  method: string;
  payload: Record<string, unknown>;
  /** The user whose desktop may take it; null: any signed-in user. */
  userId: string | null;
  state: RequestState;
  /** Milliseconds (performance clock) when it became available on the queue / was taken. */
  enqueuedAt: number;
  takenAt: number | null;
  takenBy: string | null;
}

export interface PostedResult {
  request_id: string;
  body: Record<string, unknown>;
  status: number;
  /** Milliseconds (performance clock) at which the post arrived, and since the request was queued. */
  postedAt: number;
  sinceEnqueuedMs: number;
  /** Since the wait that handed it out answered, or -1. */
  sinceTakenMs: number;
  desktopId: string | null;
}

interface DesktopQueueConfig {
  /** How long GET next waits for a request before answering 204. */
  nextHoldMs: number;
  /** Upper bound of the status hold; the client asks for wait_seconds. */
  statusHoldMs: number;
  /** Statuses to answer the next result posts with, one each, before accepting again. */
  resultStatuses: number[];
  /** Statuses to answer the next GET next calls with, one each. */
  nextStatuses: number[];
}

const DESKTOP_ID = /^[A-Za-z0-9_-]{8,128}$/;
const MAX_BODY_ERROR = 1_000;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export class DesktopQueue {
  requests = new Map<string, QueuedDesktopRequest>();
  order: string[] = [];
  posted: PostedResult[] = [];
  config: DesktopQueueConfig = { nextHoldMs: 20_000, statusHoldMs: 25_000, resultStatuses: [], nextStatuses: [] };
  /** Raw next answers that tests want the desktop to receive (malformed requests). */
  rawNext: unknown[] = [];
  /** GET next calls being held right now, so tests can act while a desktop waits. */
  waitingNext = 0;
  private wakers = new Set<() => void>();

  private wakeAll(): void {
    const wakers = [...this.wakers];
    this.wakers.clear();
    for (const wake of wakers) wake();
  }

  /** Resolves on the next change of the queue, or after `ms`, or when `closed` fires. */
  private changeOrTimeout(ms: number, closed: Promise<void>): Promise<void> {
    return new Promise((resolve) => {
      let done = false;
      const finish = () => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        this.wakers.delete(finish);
        resolve();
      };
      const timer = setTimeout(finish, ms);
      this.wakers.add(finish);
      void closed.then(finish);
    });
  }

  enqueue(method: string, payload: Record<string, unknown>, userId: string | null, requestId?: string): QueuedDesktopRequest {
    const request: QueuedDesktopRequest = {
      request_id: requestId ?? `dreq_${randomUUID()}`,
      method,
      payload,
      userId,
      state: "queued",
      enqueuedAt: performance.now(),
      takenAt: null,
      takenBy: null,
    };
    this.requests.set(request.request_id, request);
    this.order.push(request.request_id);
    this.wakeAll();
    return request;
  }

  cancel(requestId: string): boolean {
    const request = this.requests.get(requestId);
    if (!request || request.state === "answered") return false;
    request.state = "cancelled";
    this.wakeAll();
    return true;
  }

  private takeFor(userId: string, desktopId: string): QueuedDesktopRequest | undefined {
    for (const id of this.order) {
      const request = this.requests.get(id)!;
      if (request.state !== "queued") continue;
      if (request.userId !== null && request.userId !== userId) continue;
      request.state = "active";
      request.takenAt = performance.now();
      request.takenBy = desktopId;
      this.order = this.order.filter((other) => other !== id);
      return request;
    }
    return undefined;
  }

  async next(userId: string, desktopId: string, closed: Promise<void>): Promise<{ status: number; body?: unknown }> {
    const scripted = this.config.nextStatuses.shift();
    if (scripted !== undefined) return { status: scripted, body: { detail: "scripted failure" } };
    if (this.rawNext.length > 0) return { status: 200, body: this.rawNext.shift() };
    const deadline = performance.now() + this.config.nextHoldMs;
    let closedNow = false;
    void closed.then(() => (closedNow = true));
    this.waitingNext += 1;
    try {
      for (;;) {
        // A caller that has gone away takes nothing: the request would be lost with it.
        if (closedNow) return { status: 204 };
        const request = this.takeFor(userId, desktopId);
        if (request) return { status: 200, body: { request_id: request.request_id, method: request.method, payload: request.payload } };
        const left = deadline - performance.now();
        if (left <= 0) return { status: 204 };
        await this.changeOrTimeout(left, closed);
      }
    } finally {
      this.waitingNext -= 1;
    }
  }

  async status(requestId: string, userId: string, waitSeconds: number, closed: Promise<void>): Promise<{ status: number; body: unknown }> {
    const request = this.requests.get(requestId);
    if (!request || (request.userId !== null && request.userId !== userId)) return { status: 404, body: { detail: "Not found" } };
    const holdMs = Math.min(Math.max(waitSeconds, 0) * 1000, this.config.statusHoldMs);
    if (request.state === "active" && holdMs > 0) await this.changeOrTimeout(holdMs, closed);
    return { status: 200, body: { active: request.state === "active", state: request.state } };
  }

  result(userId: string, body: unknown, desktopId: string | null): { status: number; body: unknown } {
    if (!isObject(body) || typeof body.request_id !== "string") {
      return { status: 400, body: { detail: "request_id is required" } };
    }
    const hasResult = Object.hasOwn(body, "result") && body.error === null;
    const hasError = typeof body.error === "string";
    if (hasResult === hasError) return { status: 400, body: { detail: "Either result with error null, or error" } };
    if (hasError && (body.error as string).length > MAX_BODY_ERROR) return { status: 400, body: { detail: "error is too long" } };
    const scripted = this.config.resultStatuses.shift();
    const request = this.requests.get(body.request_id);
    let status = 200;
    if (scripted !== undefined) status = scripted;
    else if (!request || (request.userId !== null && request.userId !== userId)) status = 404;
    else if (request.state === "answered") status = 409;
    else if (request.state === "queued") status = 409;
    else if (request.state === "cancelled") status = 410;
    const postedAt = performance.now();
    this.posted.push({
      request_id: body.request_id,
      body,
      status,
      postedAt,
      sinceEnqueuedMs: request ? postedAt - request.enqueuedAt : -1,
      sinceTakenMs: request?.takenAt != null ? postedAt - request.takenAt : -1,
      desktopId,
    });
    if (status === 200 && request) request.state = "answered";
    this.wakeAll();
    return { status, body: status === 200 ? { ok: true } : { detail: `status ${status}` } };
  }

  /** Waits until a result for `requestId` has been posted (accepted or not), or `ms`. */
  async postedFor(requestId: string, ms: number, closed: Promise<void>): Promise<PostedResult[]> {
    const deadline = performance.now() + ms;
    for (;;) {
      const found = this.posted.filter((p) => p.request_id === requestId);
      const left = deadline - performance.now();
      if (found.length > 0 || left <= 0) return found;
      await this.changeOrTimeout(left, closed);
    }
  }

  reset(): void {
    this.requests.clear();
    this.order = [];
    this.posted = [];
    this.rawNext = [];
    this.config = { nextHoldMs: 20_000, statusHoldMs: 25_000, resultStatuses: [], nextStatuses: [] };
    this.wakeAll();
  }
}

/** Resolves when the client goes away, so held answers are released. */
function closedOf(res: ServerResponse): Promise<void> {
  return new Promise((resolve) => res.once("close", () => resolve()));
}

function desktopIdOf(req: DevRequest): string | null {
  const raw = req.headers["x-ulmio-desktop-id"];
  const value = Array.isArray(raw) ? raw[0] : raw;
  return value !== undefined && DESKTOP_ID.test(value) ? value : null;
}

export function register(app: DevService, queue: DesktopQueue = new DesktopQueue()): void {
  // Chat turns whose agent acts on the desktop queue their requests here too.
  setDesktopQueue(desktopQueueFrom(queue));
  const signedIn = (req: DevRequest, res: ServerResponse): string | null => {
    if (req.userId === null) {
      app.sendJson(res, 401, { detail: "Not signed in" });
      return null;
    }
    return req.userId;
  };

  app.route("GET", "/api/chat/desktop/next", async (req, res) => {
    const user = signedIn(req, res);
    if (user === null) return;
    const desktopId = desktopIdOf(req);
    if (desktopId === null) {
      app.sendJson(res, 400, { detail: "X-Ulmio-Desktop-Id is required" });
      return;
    }
    const answer = await queue.next(user, desktopId, closedOf(res));
    if (answer.status === 204) {
      res.writeHead(204, { "Cache-Control": "no-store" }).end();
      return;
    }
    app.sendJson(res, answer.status, answer.body);
  });

  app.route("GET", "/api/chat/desktop/status/:id", async (req, res) => {
    const user = signedIn(req, res);
    if (user === null) return;
    const wait = Number(req.url.searchParams.get("wait_seconds") ?? "0");
    const answer = await queue.status(req.params.id, user, Number.isFinite(wait) ? wait : 0, closedOf(res));
    app.sendJson(res, answer.status, answer.body);
  });

  app.route("POST", "/api/chat/desktop/result", (req, res) => {
    const user = signedIn(req, res);
    if (user === null) return;
    const answer = queue.result(user, req.json(), desktopIdOf(req));
    app.sendJson(res, answer.status, answer.body);
  });

  // Control endpoints for tests.
  app.route("POST", "/__control/desktop/enqueue", (req, res) => {
    const body = req.json<{ method?: unknown; payload?: unknown; user_id?: unknown; request_id?: unknown }>();
    if (!isObject(body) || typeof body.method !== "string" || !isObject(body.payload)) {
      app.sendJson(res, 400, { detail: "method (text) and payload (object) are required" });
      return;
    }
    const userId = typeof body.user_id === "string" ? body.user_id : null;
    const requestId = typeof body.request_id === "string" ? body.request_id : undefined;
    const request = queue.enqueue(body.method, body.payload, userId, requestId);
    app.log(`desktop: queued ${request.method} as ${request.request_id}`);
    app.sendJson(res, 200, { request_id: request.request_id });
  });

  app.route("POST", "/__control/desktop/enqueue-raw", (req, res) => {
    queue.rawNext.push(req.json());
    app.sendJson(res, 200, { ok: true });
  });

  app.route("POST", "/__control/desktop/cancel/:id", (req, res) => {
    app.sendJson(res, queue.cancel(req.params.id) ? 200 : 404, { ok: true });
  });

  app.route("POST", "/__control/desktop/config", (req, res) => {
    const body = req.json<Record<string, unknown>>();
    const ms = (value: unknown) => (typeof value === "number" && value >= 0 ? value * 1000 : undefined);
    const statuses = (value: unknown) => (Array.isArray(value) ? value.filter((s): s is number => Number.isInteger(s)) : undefined);
    queue.config = {
      nextHoldMs: ms(body.next_hold_seconds) ?? queue.config.nextHoldMs,
      statusHoldMs: ms(body.status_hold_seconds) ?? queue.config.statusHoldMs,
      resultStatuses: statuses(body.result_statuses) ?? queue.config.resultStatuses,
      nextStatuses: statuses(body.next_statuses) ?? queue.config.nextStatuses,
    };
    app.sendJson(res, 200, {
      next_hold_seconds: queue.config.nextHoldMs / 1000,
      status_hold_seconds: queue.config.statusHoldMs / 1000,
    });
  });

  app.route("GET", "/__control/desktop/results", (_req, res) => {
    app.sendJson(res, 200, queue.posted);
  });

  app.route("GET", "/__control/desktop/results/:id", async (req, res) => {
    const wait = Number(req.url.searchParams.get("wait_seconds") ?? "0");
    const found = await queue.postedFor(req.params.id, Number.isFinite(wait) ? wait * 1000 : 0, closedOf(res));
    app.sendJson(res, found.length > 0 ? 200 : 404, found);
  });

  app.route("GET", "/__control/desktop/waiting", (_req, res) => {
    app.sendJson(res, 200, { next: queue.waitingNext });
  });

  app.route("GET", "/__control/desktop/requests/:id", (req, res) => {
    const request = queue.requests.get(req.params.id);
    if (!request) app.sendJson(res, 404, { detail: "Not found" });
    else app.sendJson(res, 200, { request_id: request.request_id, state: request.state, taken_by: request.takenBy });
  });

  app.route("POST", "/__control/desktop/reset", (_req, res) => {
    queue.reset();
    app.sendJson(res, 200, { ok: true });
  });
}
