import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  chatErrorText,
  fetchConversations,
  fetchMessages,
  fetchProjects,
  patchConversationProject,
  patchConversationTitle,
  postConversation,
  postProject,
  SERVICE_UNREACHABLE,
  streamChatReply,
} from "../client";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import type { ChatStreamEvent } from "../types";

type Call = { url: string; init: RequestInit };
let calls: Call[] = [];
let replies: Response[] = [];

beforeEach(() => {
  calls = [];
  replies = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      return replies.shift() ?? new Response(null, { status: 204 });
    }),
  );
  configureServiceClient({
    baseUrl: "https://svc.test/",
    desktopId: () => "desk-1",
    authHeaders: async () => ({ Authorization: "Bearer tok" }),
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  resetServiceClient();
});

const json = (body: unknown, status = 200, headers: Record<string, string> = {}) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json", ...headers } });

describe("chat requests", () => {
  it.each<[string, () => void]>([
    [
      "the sign-in library cannot get a session token",
      () =>
        configureServiceClient({
          authHeaders: async () => {
            throw new Error("ClerkJS: The browser appears to be disconnected. (code=network_error)");
          },
        }),
    ],
    [
      "the request cannot be sent",
      () =>
        vi.stubGlobal(
          "fetch",
          vi.fn(async () => Promise.reject(new TypeError("Load failed"))),
        ),
    ],
  ])("without the service (%s) fail in the app's own words", async (_, breakIt) => {
    breakIt();
    await expect(postConversation("T", undefined)).rejects.toThrow(SERVICE_UNREACHABLE);
    await expect(
      streamChatReply(
        "c1",
        { content: "hi", clientMessageId: "u", model: "auto", reasoning: "low", language: "en", answerStyle: "balanced", attachments: [] },
        () => {},
      ),
    ).rejects.toThrow(SERVICE_UNREACHABLE);
  });

  it("let an abort through as an abort", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => Promise.reject(new DOMException("The operation was aborted.", "AbortError"))),
    );
    await expect(postConversation("T", undefined)).rejects.toMatchObject({ name: "AbortError" });
  });

  it("carry the desktop id, the bearer header and a JSON content type to the chat base", async () => {
    replies.push(json({ conversation: { id: "c1", title: "T" } }));
    await postConversation("T", undefined);
    const { url, init } = calls[0];
    expect(url).toBe("https://svc.test/api/chat/conversations");
    const headers = new Headers(init.headers);
    expect(headers.get("X-Ulmio-Desktop-Id")).toBe("desk-1");
    expect(headers.get("Authorization")).toBe("Bearer tok");
    expect(headers.get("Content-Type")).toBe("application/json");
    expect(init.body).toBe('{"title":"T"}');
  });

  it("still go out without a session token", async () => {
    configureServiceClient({ authHeaders: async () => ({}) });
    replies.push(json([]));
    await fetchProjects();
    expect(new Headers(calls[0].init.headers).has("Authorization")).toBe(false);
  });

  it("search with a trimmed query, encode ids and read every list shape", async () => {
    replies.push(json({ items: [{ id: "a" }, { title: "no id" }] }), json([{ id: "b" }]), json({ messages: [{ id: "m", text: "hi" }] }));
    expect((await fetchConversations("  trip  ")).map((c) => c.id)).toEqual(["a"]);
    expect((await fetchConversations("   ")).map((c) => c.id)).toEqual(["b"]);
    expect((await fetchMessages("a/b c")).map((m) => [m.id, m.conversationId, m.content])).toEqual([["m", "a/b c", "hi"]]);
    expect(calls.map((c) => c.url)).toEqual([
      "https://svc.test/api/chat/conversations?limit=100&query=trip",
      "https://svc.test/api/chat/conversations?limit=100",
      "https://svc.test/api/chat/conversations/a%2Fb%20c/messages?limit=200",
    ]);
  });

  it("keep the requested title when a rename answers 204, and refuse replies without a record", async () => {
    replies.push(new Response(null, { status: 204 }));
    expect(await patchConversationTitle("c1", "New")).toMatchObject({ id: "c1", title: "New" });
    replies.push(json({}));
    await expect(postProject("P")).rejects.toThrow("The server returned an invalid project.");
    replies.push(json({ detail: "x" }));
    await expect(patchConversationProject("c1", null)).rejects.toThrow("The server returned an invalid conversation.");
    expect(calls[2].init.body).toBe('{"project_id":null}');
  });

  it.each<[string, Response, string]>([
    ["a detail text", json({ detail: "Conversation not found." }, 404), "Conversation not found."],
    ["a validation list", json({ detail: [{ loc: ["body"], msg: "field required" }] }, 422), "field required"],
    ["a list without text", json({ detail: [{}] }, 422), "Request failed (422)"],
    ["a message", json({ message: "Slow down" }, 429), "Slow down"],
    ["an error", json({ error: "internal error" }, 500), "internal error"],
    ["no JSON", new Response("<html>bad gateway</html>", { status: 502 }), "Request failed (502)"],
    ["a JSON array", json([1], 500), "Request failed (500)"],
  ])("fail with the text of %s", async (_, response, text) => {
    expect(await chatErrorText(response.clone())).toBe(text);
    replies.push(response);
    await expect(fetchProjects()).rejects.toThrow(text);
  });
});

describe("streamChatReply", () => {
  const request = {
    content: "Hi",
    clientMessageId: "u1",
    model: "auto",
    reasoning: "low",
    language: "de",
    answerStyle: "brief",
    attachments: [{ name: "a.md", path: "/h/a.md", mimeType: "text/markdown", size: 3 }],
  };

  it("posts the send request and reads a streamed body", async () => {
    replies.push(new Response('{"type":"delta","delta":"x"}\n', { headers: { "Content-Type": "application/x-ndjson" } }));
    const events: ChatStreamEvent[] = [];
    await streamChatReply("c1", request, (e) => events.push(e));
    expect(JSON.parse(calls[0].init.body as string)).toEqual({
      content: "Hi",
      client_message_id: "u1",
      model: "auto",
      reasoning: "low",
      language: "de",
      answer_style: "brief",
      attachments: [{ name: "a.md", path: "/h/a.md", mime_type: "text/markdown", size: 3 }],
    });
    expect(new Headers(calls[0].init.headers).get("Accept")).toBe("application/x-ndjson, text/event-stream, application/json");
    expect(events).toEqual([{ type: "text_delta", delta: "x" }]);
  });

  it("reads a single JSON body once, even spread over lines", async () => {
    replies.push(
      new Response(JSON.stringify({ type: "finish", title: "T", message: { id: "m", content: "done" } }, null, 2), {
        headers: { "Content-Type": "application/json" },
      }),
    );
    const events: ChatStreamEvent[] = [];
    await streamChatReply("c1", { ...request, attachments: [] }, (e) => events.push(e));
    expect(events).toEqual([{ type: "finish", title: "T", message: expect.objectContaining({ id: "m", content: "done" }) }]);
    expect(JSON.parse(calls[0].init.body as string).attachments).toEqual([]);
  });

  it.each<[string, string, ChatStreamEvent[]]>([
    [
      "a single record that is no finish event is the whole reply, so it finishes",
      JSON.stringify({ type: "delta", delta: "all of it" }, null, 2),
      [{ type: "text_delta", delta: "all of it" }, { type: "finish" }],
    ],
    [
      "newline-delimited records under the JSON label are read as a stream, without a finish of their own",
      '{"type":"delta","delta":"a"}\n{"type":"delta","delta":"b"}\n',
      [
        { type: "text_delta", delta: "a" },
        { type: "text_delta", delta: "b" },
      ],
    ],
    [
      "newline-delimited records with their own finish keep it",
      '{"type":"delta","delta":"a"}\n{"type":"done"}\n',
      [{ type: "text_delta", delta: "a" }, { type: "finish" }],
    ],
  ])("application/json: %s", async (_, body, expected) => {
    replies.push(new Response(body, { headers: { "Content-Type": "application/json" } }));
    const events: ChatStreamEvent[] = [];
    await streamChatReply("c1", request, (e) => events.push(e));
    expect(events).toEqual(expected);
  });

  it("delivers nothing for a reply with no body", async () => {
    replies.push(new Response(null, { status: 204 }));
    const onEvent = vi.fn();
    await streamChatReply("c1", request, onEvent);
    expect(onEvent).not.toHaveBeenCalled();
  });
});
