import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { after, before, describe, it } from "node:test";
import { getEventListeners } from "node:events";
import { desktopQueueFrom, pause, setDesktopQueue } from "../src/modules/chat.js";
import { signSessionToken } from "../src/session-token.js";
import { TestService, type Answer } from "./helpers.js";

function bearer(user: string): Record<string, string> {
  const iat = Math.floor(Date.now() / 1000);
  const token = signSessionToken({ sub: user, sid: `sess_${user}`, iss: "test", iat, exp: iat + 3600 });
  return { authorization: `Bearer ${token}`, "content-type": "application/json", "x-ulmio-desktop-id": "desk-1" };
}

/** The stream's records as [type, fields], whatever the dialect. */
function records(answer: Answer): Array<[string, any]> {
  const text = typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
  const type = String(answer.headers["content-type"]);
  if (type.startsWith("application/json")) {
    const value = typeof answer.body === "string" ? JSON.parse(answer.body) : answer.body;
    return [[value.type, value]];
  }
  if (type.startsWith("application/x-ndjson")) {
    return text
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const value = JSON.parse(line);
        return [value.type, value];
      });
  }
  const out: Array<[string, any]> = [];
  for (const block of text.split("\n\n")) {
    const name = /^event: (.*)$/m.exec(block)?.[1];
    const data = /^data: (.*)$/m.exec(block)?.[1];
    if (data && data !== "[DONE]") out.push([name ?? "message", JSON.parse(data)]);
  }
  return out;
}

/** Posts "/cut" and reads the body until the connection closes, complete or not. */
function cutRequest(service: TestService, path: string, headers: Record<string, string>) {
  return new Promise<{ text: string; complete: boolean }>((resolve, reject) => {
    const req = request(
      new URL(path, service.running.url),
      { method: "POST", ca: readFileSync(service.running.certFile), headers },
      (res) => {
        let text = "";
        let complete = false;
        res.setEncoding("utf8");
        res.on("data", (d) => (text += d));
        res.on("end", () => (complete = true));
        res.on("error", () => {});
        res.on("close", () => resolve({ text, complete }));
      },
    );
    req.on("error", reject);
    req.end(JSON.stringify({ content: "/cut" }));
  });
}

describe("the chat interface", () => {
  let service: TestService;
  const ada = bearer("user_ada");
  const call = (method: string, path: string, value?: unknown, headers = ada) =>
    service.send(method, path, { headers, body: value === undefined ? undefined : JSON.stringify(value) });

  before(async () => {
    service = await TestService.start();
    await call("POST", "/__control/chat/settings", { delayMs: 0 });
  });
  after(() => service.stop());

  it("refuses requests without a session and names what is missing", async () => {
    const answer = await service.send("GET", "/api/chat/conversations");
    assert.equal(answer.status, 401);
    assert.equal(answer.body.detail, "Not authenticated.");
    assert.equal((await call("PATCH", "/api/chat/conversations/nope", { title: "x" })).status, 404);
    assert.equal((await call("POST", "/api/chat/projects", { name: "  " })).status, 422);
  });

  it("keeps projects and conversations per user: create, search, rename, move, delete", async () => {
    const project = (await call("POST", "/api/chat/projects", { name: "Trips" })).body;
    const created = (await call("POST", "/api/chat/conversations", { title: "Lisbon plan", project_id: project.id })).body.conversation;
    assert.equal(created.project_id, project.id);
    await call("POST", "/api/chat/conversations", { title: "Other" });

    const found = (await call("GET", "/api/chat/conversations?limit=100&query=lisbon")).body.conversations;
    assert.deepEqual(
      found.map((c: any) => c.title),
      ["Lisbon plan"],
    );
    assert.deepEqual((await call("GET", "/api/chat/conversations", undefined, bearer("user_bob"))).body.conversations, []);

    assert.equal((await call("PATCH", `/api/chat/conversations/${created.id}`, { title: "Porto plan" })).body.title, "Porto plan");
    assert.equal((await call("PATCH", `/api/chat/conversations/${created.id}`, { project_id: null })).body.project_id, null);
    await call("PATCH", `/api/chat/conversations/${created.id}`, { project_id: project.id });
    assert.equal((await call("PATCH", `/api/chat/projects/${project.id}`, { name: "Travel" })).body.name, "Travel");

    assert.equal((await call("DELETE", `/api/chat/projects/${project.id}`)).status, 204);
    const after = (await call("GET", "/api/chat/conversations")).body.conversations;
    assert.equal(after.find((c: any) => c.id === created.id).project_id, null);
    assert.equal((await call("DELETE", `/api/chat/conversations/${created.id}`)).status, 204);
    assert.equal((await call("GET", `/api/chat/conversations/${created.id}/messages`)).status, 404);
  });

  it("stores voice transcript messages by revision", async () => {
    const conversation = (await call("POST", "/api/chat/conversations", {})).body.conversation;
    const path = `/api/chat/conversations/${conversation.id}/voice-messages`;
    const payload = (content: string, revision: number) => ({
      external_id: "livekit:m1",
      role: "assistant",
      content,
      created_at: "2026-01-01T00:00:00.000Z",
      extra: { voice_revision: revision },
    });
    const first = await call("POST", path, payload("Hel", 1));
    assert.equal(first.status, 201);
    assert.equal((await call("POST", path, payload("Hello there", 2))).status, 200);
    assert.equal((await call("POST", path, payload("Hel", 1))).status, 409);
    const stored = (await call("GET", `/api/chat/conversations/${conversation.id}/messages`)).body.messages;
    assert.deepEqual(
      stored.map((m: any) => [m.id, m.role, m.content]),
      [[first.body.id, "assistant", "Hello there"]],
    );
  });

  it("stores a whole conversation through the control interface, for the user it names", async () => {
    const messages = Array.from({ length: 300 }, (_, i) => ({ role: i % 2 ? "assistant" : "user", content: `m${i}` }));
    const made = await call("POST", "/__control/chat/conversations", { user_id: "user_ada", title: "Long", messages });
    assert.equal(made.status, 201);
    assert.equal(made.body.conversation.message_count, 300);
    const stored = (await call("GET", `/api/chat/conversations/${made.body.conversation.id}/messages`)).body.messages;
    // The newest 200, oldest first, as the chat page asks for them.
    assert.deepEqual(
      stored.map((m: any) => m.content),
      messages.slice(100).map((m) => m.content),
    );
    assert.equal(
      (await call("GET", `/api/chat/conversations/${made.body.conversation.id}/messages`, undefined, bearer("user_bob"))).status,
      404,
    );
    const bad = await call("POST", "/__control/chat/conversations", { user_id: "user_ada", messages: [{ role: "system", content: "x" }] });
    assert.equal(bad.status, 422);
  });

  describe("the scripted responder", () => {
    for (const dialect of ["sse", "ndjson", "json"]) {
      it(`streams a reply in ${dialect} and stores both messages`, async () => {
        const conversation = (await call("POST", "/api/chat/conversations", {})).body.conversation;
        const answer = await call(
          "POST",
          `/api/chat/conversations/${conversation.id}/stream`,
          {
            content: "Grüße aus 🌍",
            client_message_id: "local-1",
            model: "brond",
            reasoning: "high",
            attachments: [{ name: "a.md", path: "/h/a.md", mime_type: "text/markdown", size: 3 }],
          },
          { ...ada, "x-ulmio-stream-dialect": dialect },
        );
        assert.equal(answer.status, 200);
        const events = records(answer);
        const finish = events[events.length - 1]![1];
        if (dialect !== "json") {
          const text = events
            .filter(([type]) => /^(text_delta|response\.output_text\.delta)$/.test(type))
            .map(([, e]) => e.delta)
            .join("");
          assert.match(text, /You said: \*\*Grüße aus 🌍\*\*/);
          assert.ok(events.some(([type]) => type === "tool_result"));
        }
        assert.equal(finish.title, "Grüße aus 🌍");
        assert.equal(finish.message.model, "gpt-5.6-brond");
        assert.match(finish.message.content, /You said/);

        const stored = (await call("GET", `/api/chat/conversations/${conversation.id}/messages?limit=200`)).body.messages;
        assert.deepEqual(
          stored.map((m: any) => [m.role, m.status]),
          [
            ["user", "complete"],
            ["assistant", "complete"],
          ],
        );
        assert.deepEqual(stored[0].parts, [{ type: "file", name: "a.md", path: "/h/a.md", mime_type: "text/markdown", size: 3 }]);
        assert.equal(stored[0].client_message_id, "local-1");
      });
    }

    it("fails, cuts the connection or refuses on request, keeping what was said", async () => {
      const conversation = (await call("POST", "/api/chat/conversations", {})).body.conversation;
      const path = `/api/chat/conversations/${conversation.id}/stream`;

      const failed = records(await call("POST", path, { content: "/fail quota exceeded" }, { ...ada, "x-ulmio-stream-dialect": "ndjson" }));
      assert.deepEqual(failed[failed.length - 1], ["error", { type: "error", message: "quota exceeded", code: "scripted_failure" }]);

      const cut = await cutRequest(service, path, { ...ada, "x-ulmio-stream-dialect": "ndjson" });
      assert.equal(cut.complete, false);
      assert.match(cut.text, /"type":"text_delta"/);
      assert.doesNotMatch(cut.text, /"type":"finish"/);

      const refused = await call("POST", path, { content: "/http 503 busy" });
      assert.equal(refused.status, 503);
      assert.equal(refused.body.detail, "busy");

      const stored = (await call("GET", `/api/chat/conversations/${conversation.id}/messages`)).body.messages;
      assert.deepEqual(
        stored.filter((m: any) => m.role === "assistant").map((m: any) => [m.status, m.error]),
        [
          ["error", "quota exceeded"],
          ["error", "The connection closed early."],
        ],
      );
    });

    it("waits on the desktop module's queue for the accepted result", async () => {
      const posted: Array<{ status: number; body: Record<string, unknown> }> = [];
      const enqueued: unknown[] = [];
      const queue = desktopQueueFrom({
        enqueue: (method, payload, userId) => {
          enqueued.push([method, payload, userId]);
          return { request_id: "dreq_1" };
        },
        cancel: () => true,
        postedFor: async () => {
          // A refused post first (the request was not yet taken), then the accepted one.
          posted.push(posted.length === 0 ? { status: 409, body: {} } : { status: 200, body: { result: { ok: 1 }, error: null } });
          return [...posted];
        },
      });
      const result = await queue.runDesktopRequest(
        { userId: "u", desktopId: "d", method: "fs:list", params: { path: "/x" }, conversationId: "c", runId: "r" },
        new AbortController().signal,
      );
      assert.deepEqual(result, { ok: 1 });
      assert.deepEqual(enqueued, [["fs:list", { path: "/x" }, "u"]]);
    });

    it("runs a desktop request through the queue and summarises its result", async () => {
      const seen: unknown[] = [];
      setDesktopQueue({
        runDesktopRequest: async (request) => {
          seen.push(request);
          return { entries: [{ name: "notes.txt", isFile: true }] };
        },
      });
      try {
        const conversation = (await call("POST", "/api/chat/conversations", {})).body.conversation;
        const events = records(
          await call(
            "POST",
            `/api/chat/conversations/${conversation.id}/stream`,
            { content: '/desktop fs:list {"path":"/home/me"}' },
            { ...ada, "x-ulmio-stream-dialect": "ndjson" },
          ),
        );
        assert.deepEqual(seen, [
          {
            userId: "user_ada",
            desktopId: "desk-1",
            method: "fs:list",
            params: { path: "/home/me" },
            conversationId: conversation.id,
            runId: events[0]![1].run_id,
          },
        ]);
        const finish = events[events.length - 1]![1];
        assert.match(finish.message.content, /notes\.txt/);
        assert.equal(finish.message.tools[0].status, "complete");
      } finally {
        setDesktopQueue(null);
      }
    });
  });
});

describe("the reply's pauses", () => {
  it("leave no abort listener behind, whether they run out or are stopped", async () => {
    const running = new AbortController();
    // A long reply pauses once per piece on the same signal.
    for (let i = 0; i < 30; i++) await pause(1, running.signal);
    assert.equal(getEventListeners(running.signal, "abort").length, 0);

    const stopped = new AbortController();
    const waiting = pause(60_000, stopped.signal);
    assert.equal(getEventListeners(stopped.signal, "abort").length, 1);
    stopped.abort();
    await waiting;
    assert.equal(getEventListeners(stopped.signal, "abort").length, 0);
    // Once stopped, a pause returns at once.
    await pause(60_000, stopped.signal);
  });
});
