import assert from "node:assert/strict";
import { after, afterEach, before, describe, it } from "node:test";
import { signSessionToken } from "../src/session-token.js";
import { TestService, type Answer } from "./helpers.js";

describe("the desktop request queue", () => {
  let service: TestService;
  const now = Math.floor(Date.now() / 1000);
  const tokenOf = (sub: string) => signSessionToken({ sub, sid: `sess_${sub}`, iss: "t", iat: now, exp: now + 3600 });
  const headers = (user: string | null): Record<string, string> => ({
    ...(user ? { Authorization: `Bearer ${tokenOf(user)}` } : {}),
    "X-Ulmio-Desktop-Id": "desk-0001-abcd",
  });
  const next = (user: string | null = "ann") => service.send("GET", "/api/chat/desktop/next", { headers: headers(user) });
  const status = (id: string, wait = 25) =>
    service.send("GET", `/api/chat/desktop/status/${encodeURIComponent(id)}?wait_seconds=${wait}`, { headers: headers("ann") });
  const post = (body: unknown) => service.send("POST", "/api/chat/desktop/result", { headers: headers("ann"), body: JSON.stringify(body) });
  const control = (method: string, path: string, body?: unknown): Promise<Answer> =>
    service.send(method, `/__control/desktop${path}`, { body: body === undefined ? undefined : JSON.stringify(body) });
  const enqueue = async (method: string, payload: object, user_id?: string): Promise<string> =>
    (await control("POST", "/enqueue", { method, payload, user_id })).body.request_id;

  before(async () => {
    service = await TestService.start();
  });
  after(() => service.stop());
  afterEach(async () => {
    await control("POST", "/reset");
    await control("POST", "/config", { next_hold_seconds: 0.05 });
  });

  describe("GET next", () => {
    it("refuses without a signed-in user or a desktop id", async () => {
      await control("POST", "/config", { next_hold_seconds: 0.05 });
      assert.equal((await next(null)).status, 401);
      const noId = await service.send("GET", "/api/chat/desktop/next", { headers: { Authorization: `Bearer ${tokenOf("ann")}` } });
      assert.equal(noId.status, 400);
    });

    it("answers 204 when nothing is queued, then hands out requests in order, each once", async () => {
      assert.equal((await next()).status, 204);
      const first = await enqueue("fs:info", { path: "/a" });
      const second = await enqueue("os:info", {});
      assert.deepEqual((await next()).body, { request_id: first, method: "fs:info", payload: { path: "/a" } });
      assert.equal((await next()).body.request_id, second);
      assert.equal((await next()).status, 204);
    });

    it("hands a user's request to that user only", async () => {
      const id = await enqueue("os:info", {}, "bob");
      assert.equal((await next("ann")).status, 204);
      assert.equal((await next("bob")).body.request_id, id);
    });

    it("held, it answers as soon as a request arrives", async () => {
      await control("POST", "/config", { next_hold_seconds: 60 });
      const waiting = next();
      while ((await control("GET", "/waiting")).body.next !== 1);
      const id = await enqueue("os:info", {});
      assert.equal((await waiting).body.request_id, id);
      assert.equal((await control("GET", "/waiting")).body.next, 0);
    });
  });

  describe("GET status", () => {
    it("holds an active request's answer until it is cancelled", async () => {
      const id = await enqueue("fs:write", {});
      await next();
      const held = status(id);
      await control("POST", `/cancel/${id}`);
      assert.equal((await held).body.active, false);
    });

    it("answers active after the configured hold, and 404 for an unknown id", async () => {
      await control("POST", "/config", { status_hold_seconds: 0.05 });
      const id = await enqueue("fs:write", {});
      await next();
      assert.equal((await status(id)).body.active, true);
      assert.equal((await status("nope", 0)).status, 404);
    });
  });

  describe("POST result", () => {
    it("takes one result per request and records every post for the tests", async () => {
      const id = await enqueue("os:info", {});
      await next();
      assert.equal((await post({ request_id: id, result: { ok: 1 }, error: null })).status, 200);
      assert.equal((await post({ request_id: id, error: "again" })).status, 409);
      assert.equal((await post({ request_id: "unknown", error: "x" })).status, 404);
      const posted = await control("GET", `/results/${id}`);
      assert.deepEqual(
        posted.body.map((p: { status: number; body: unknown }) => [p.status, p.body]),
        [
          [200, { request_id: id, result: { ok: 1 }, error: null }],
          [409, { request_id: id, error: "again" }],
        ],
      );
    });

    it("refuses malformed uploads", async () => {
      for (const body of [{ result: 1, error: null }, { request_id: "r" }, { request_id: "r", error: "e".repeat(1_001) }]) {
        assert.equal((await post(body)).status, 400, JSON.stringify(body).slice(0, 40));
      }
    });

    it("answers 410 for a cancelled request, and scripted statuses first", async () => {
      const id = await enqueue("os:info", {});
      await next();
      await control("POST", `/cancel/${id}`);
      assert.equal((await post({ request_id: id, error: "Action denied by user" })).status, 410);
      await control("POST", "/config", { result_statuses: [503] });
      assert.equal((await post({ request_id: id, error: "x" })).status, 503);
    });

    it("lets a test wait for a post", async () => {
      const id = await enqueue("os:info", {});
      await next();
      const waiting = control("GET", `/results/${id}?wait_seconds=20`);
      await post({ request_id: id, result: null, error: null });
      assert.equal((await waiting).status, 200);
    });
  });
});
