import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createServiceClient } from "@/shell/service/client";
import { backoffMs, toPayload, VoiceTranscriptSync } from "../transcript-sync";
import type { VoiceMessage } from "../types";

const msg = (
  id: string,
  message: string,
  kind: VoiceMessage["kind"] = "user_transcript",
  extra: Partial<VoiceMessage> = {},
): VoiceMessage => ({
  id,
  message,
  kind,
  timestamp: Date.UTC(2026, 0, 2, 3, 4, 5),
  from: { isLocal: kind === "user_transcript" },
  ...extra,
});

let posts: Array<{ url: string; body: any; auth?: string }>;
let events: Array<{ type: string; detail: any }>;
let statusFor: (body: any) => number;
let token: string | null;

function makeSync(conversationId = "conv/1") {
  return new VoiceTranscriptSync({
    conversationId,
    client: createServiceClient({
      baseUrl: "https://svc.test/",
      authHeaders: async (): Promise<Record<string, string>> => (token ? { Authorization: `Bearer ${token}` } : {}),
      fetch: (async (url: string, init: RequestInit) => {
        const body = JSON.parse(String(init.body));
        posts.push({ url, body, auth: (init.headers as Record<string, string>).Authorization });
        const status = statusFor(body);
        return new Response(status === 200 ? JSON.stringify({ id: "srv", content: body.content }) : "{}", { status });
      }) as typeof fetch,
    }),
    dispatch: (event) => events.push({ type: event.type, detail: (event as CustomEvent).detail }),
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  posts = [];
  events = [];
  statusFor = () => 200;
  token = "t";
});

afterEach(() => {
  vi.useRealTimers();
});

describe("payloads", () => {
  it.each([
    [msg("a", "  hi  "), { external_id: "livekit:a", role: "user", content: "hi", created_at: "2026-01-02T03:04:05.000Z" }],
    [msg("b", "yo", "agent_transcript", { timestamp: 0 }), { external_id: "livekit:b", role: "assistant", content: "yo" }],
    [
      msg("c", "typed", "chat", { from: { isLocal: true } }),
      { external_id: "livekit:c", role: "user", content: "typed", created_at: "2026-01-02T03:04:05.000Z" },
    ],
    [
      msg("d", "typed", "chat", { from: { isLocal: false }, timestamp: Number.NaN }),
      { external_id: "livekit:d", role: "assistant", content: "typed" },
    ],
    [msg("e", "x", "chat", { timestamp: 1e20 }), { external_id: "livekit:e", role: "assistant", content: "x" }],
  ])("builds %#", (message, payload) => {
    expect(toPayload(message)).toEqual(payload);
  });

  it("never sends white space", () => {
    expect(toPayload(msg("a", " \n\t "))).toBeNull();
  });

  it("backs off 750, 1500, 3000, 6000, then 8000 ms", () => {
    expect([0, 1, 2, 3, 4, 5, 9].map(backoffMs)).toEqual([750, 1500, 3000, 6000, 8000, 8000, 8000]);
  });
});

describe("VoiceTranscriptSync", () => {
  it("uploads the growing last message once, 1.2 s after its last change, with revision 3", async () => {
    const sync = makeSync();
    sync.update([msg("m", "Hel")]);
    await vi.advanceTimersByTimeAsync(400);
    sync.update([msg("m", "Hello")]);
    await vi.advanceTimersByTimeAsync(400);
    sync.update([msg("m", "Hello there")]);
    await vi.advanceTimersByTimeAsync(1_199);
    expect(posts).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(posts).toHaveLength(1);
    expect(posts[0].url).toBe("https://svc.test/api/chat/conversations/conv%2F1/voice-messages");
    expect(posts[0].body).toMatchObject({ content: "Hello there", extra: { voice_revision: 3 } });
    expect(events).toEqual([
      {
        type: "ulmio:conversation-updated",
        detail: {
          conversationId: "conv/1",
          source: "voice",
          message: { id: "srv", content: "Hello there" },
          externalId: "livekit:m",
          role: "user",
        },
      },
    ]);
    // The same content again is not sent again.
    sync.update([msg("m", "Hello there")]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(posts).toHaveLength(1);
  });

  it("sends earlier messages at once and a later correction with a higher revision", async () => {
    const sync = makeSync();
    sync.update([msg("a", "one"), msg("b", "two", "agent_transcript")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(posts.map((p) => p.body.content)).toEqual(["one"]);
    await vi.advanceTimersByTimeAsync(1_200);
    sync.update([msg("a", "one, corrected"), msg("b", "two", "agent_transcript")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(posts.map((p) => [p.body.content, p.body.extra.voice_revision])).toEqual([
      ["one", 1],
      ["two", 1],
      ["one, corrected", 2],
    ]);
  });

  it("counts 409 as stored and drops a 422 without retry", async () => {
    statusFor = (b) => (b.content === "dup" ? 409 : 422);
    const sync = makeSync();
    sync.update([msg("a", "dup"), msg("b", "bad")]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(posts.map((p) => p.body.content)).toEqual(["dup", "bad"]);
    expect(events.map((e) => [e.detail.externalId, e.detail.message])).toEqual([["livekit:a", null]]);
    sync.update([msg("a", "dup"), msg("b", "bad")]);
    await vi.advanceTimersByTimeAsync(1_200);
    // "bad" was dropped, not recorded: the same text is tried again as a new revision.
    expect(posts.map((p) => [p.body.content, p.body.extra.voice_revision])).toEqual([
      ["dup", 1],
      ["bad", 1],
      ["bad", 2],
    ]);
    expect(await sync.stop()).toBeUndefined();
  });

  it("retries with growing back-off while no session token is available, then uploads", async () => {
    token = null;
    const sync = makeSync();
    sync.update([msg("a", "hello")]);
    await vi.advanceTimersByTimeAsync(1_200 + 750 + 1_500 + 3_000);
    expect(posts).toEqual([]);
    token = "late";
    await vi.advanceTimersByTimeAsync(5_999);
    expect(posts).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(posts.map((p) => p.auth)).toEqual(["Bearer late"]);
  });

  it("retries server failures and 429 until stored", async () => {
    let failures = 3;
    statusFor = () => (failures-- > 0 ? (failures === 1 ? 429 : 503) : 200);
    const sync = makeSync();
    sync.update([msg("a", "hello")]);
    await vi.advanceTimersByTimeAsync(1_200 + 750 + 1_500 + 3_000);
    expect(posts).toHaveLength(4);
    expect(events).toHaveLength(1);
  });

  it("flushes what is pending when stopped, around voice-sync events", async () => {
    const sync = makeSync();
    sync.update([msg("a", "first"), msg("b", "second")]);
    const done = sync.stop();
    expect(events[0]).toEqual({ type: "ulmio:voice-sync", detail: { conversationId: "conv/1", syncing: true } });
    await vi.runAllTimersAsync();
    await done;
    expect(posts.map((p) => p.body.content).sort()).toEqual(["first", "second"]);
    expect(events.map((e) => e.type)).toEqual([
      "ulmio:voice-sync",
      "ulmio:conversation-updated",
      "ulmio:conversation-updated",
      "ulmio:voice-sync",
    ]);
    expect(events.at(-1)!.detail).toEqual({ conversationId: "conv/1", syncing: false });
    // Nothing is synced after the stop.
    sync.update([msg("c", "late")]);
    await vi.runAllTimersAsync();
    expect(posts).toHaveLength(2);
  });

  it("gives a final flush three attempts, stops at once on a 4xx, and sends no events when nothing was pending", async () => {
    statusFor = () => 503;
    const sync = makeSync();
    sync.update([msg("a", "x")]);
    const done = sync.stop();
    await vi.advanceTimersByTimeAsync(749);
    expect(posts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(posts).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(posts).toHaveLength(3);
    await vi.runAllTimersAsync();
    await done;
    expect(posts).toHaveLength(3);

    posts = [];
    statusFor = () => 409;
    const other = makeSync();
    other.update([msg("a", "x")]);
    const second = other.stop();
    await vi.runAllTimersAsync();
    await second;
    expect(posts).toHaveLength(1);

    events = [];
    await makeSync().stop();
    expect(events).toEqual([]);
  });
});
