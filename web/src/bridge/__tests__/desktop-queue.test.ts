// @vitest-environment node
// The development service's desktop queue, through HTTP as the desktop and the tests use it.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { startQueueServer, type QueueServer } from "./desktop-queue-server";

let server: QueueServer;
const desktopHeaders = (user: string | null) => ({
  ...(user ? { Authorization: `Bearer ${user}` } : {}),
  "X-Ulmio-Desktop-Id": "desk-0001-abcd",
});
const next = (user: string | null = "ann") => fetch(`${server.url}/api/chat/desktop/next`, { headers: desktopHeaders(user) });
const status = (id: string, wait = 25) =>
  fetch(`${server.url}/api/chat/desktop/status/${encodeURIComponent(id)}?wait_seconds=${wait}`, { headers: desktopHeaders("ann") });
const post = (body: unknown) =>
  fetch(`${server.url}/api/chat/desktop/result`, { method: "POST", headers: desktopHeaders("ann"), body: JSON.stringify(body) });
const enqueue = async (method: string, payload: object, user_id?: string) =>
  (await server.control<{ request_id: string }>("POST", "/__control/desktop/enqueue", { method, payload, user_id })).request_id;

beforeEach(async () => {
  server = await startQueueServer();
  await server.control("POST", "/__control/desktop/config", { next_hold_seconds: 0.05 });
});
afterEach(() => server.close());

describe("GET next", () => {
  it("refuses without a signed-in user or a desktop id", async () => {
    expect((await next(null)).status).toBe(401);
    expect((await fetch(`${server.url}/api/chat/desktop/next`, { headers: { Authorization: "Bearer ann" } })).status).toBe(400);
  });

  it("answers 204 when nothing is queued, then hands out requests in order, each once", async () => {
    expect((await next()).status).toBe(204);
    const first = await enqueue("fs:info", { path: "/a" });
    const second = await enqueue("os:info", {});
    expect(await (await next()).json()).toEqual({ request_id: first, method: "fs:info", payload: { path: "/a" } });
    expect(((await (await next()).json()) as { request_id: string }).request_id).toBe(second);
    expect((await next()).status).toBe(204);
  });

  it("hands a user's request to that user only", async () => {
    const id = await enqueue("os:info", {}, "bob");
    expect((await next("ann")).status).toBe(204);
    expect(((await (await next("bob")).json()) as { request_id: string }).request_id).toBe(id);
  });

  it("held, it answers as soon as a request arrives", async () => {
    await server.control("POST", "/__control/desktop/config", { next_hold_seconds: 60 });
    const waiting = next();
    const id = await enqueue("os:info", {});
    expect(((await (await waiting).json()) as { request_id: string }).request_id).toBe(id);
  });
});

describe("GET status", () => {
  it("holds an active request's answer until it is cancelled", async () => {
    const id = await enqueue("fs:write", {});
    await next();
    const held = status(id);
    await server.control("POST", `/__control/desktop/cancel/${id}`);
    expect(await (await held).json()).toMatchObject({ active: false });
  });

  it("answers active after the configured hold", async () => {
    await server.control("POST", "/__control/desktop/config", { status_hold_seconds: 0.05 });
    const id = await enqueue("fs:write", {});
    await next();
    expect(await (await status(id)).json()).toMatchObject({ active: true });
    expect((await status("nope", 0)).status).toBe(404);
  });
});

describe("POST result", () => {
  it("takes one result per request and records it for the tests", async () => {
    const id = await enqueue("os:info", {});
    await next();
    expect((await post({ request_id: id, result: { ok: 1 }, error: null })).status).toBe(200);
    expect((await post({ request_id: id, error: "again" })).status).toBe(409);
    expect((await post({ request_id: "unknown", error: "x" })).status).toBe(404);
    const posted = await server.control<{ body: unknown; status: number }[]>("GET", `/__control/desktop/results/${id}`);
    expect(posted.map((p) => [p.status, p.body])).toEqual([
      [200, { request_id: id, result: { ok: 1 }, error: null }],
      [409, { request_id: id, error: "again" }],
    ]);
  });

  it.each([
    [{ result: 1, error: null }],
    [{ request_id: "r" }],
    [{ request_id: "r", error: "e".repeat(1_001) }],
  ])("refuses the malformed upload %j", async (body) => {
    expect((await post(body)).status).toBe(400);
  });

  it("answers 410 for a cancelled request", async () => {
    const id = await enqueue("os:info", {});
    await next();
    await server.control("POST", `/__control/desktop/cancel/${id}`);
    expect((await post({ request_id: id, error: "Action denied by user" })).status).toBe(410);
  });
});
