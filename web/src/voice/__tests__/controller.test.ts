import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { en } from "@/shell/i18n/tables/en";
import { createServiceClient } from "@/shell/service/client";
import { VoiceSessionController, type VoiceControllerPorts } from "../controller";
import type { VoiceRoom } from "../types";
import { FakeVoiceSession } from "./fake-room";

let session: FakeVoiceSession;
let toasts: string[];
let tokenRequests: Array<{ url: string; headers: Record<string, string>; body: any }>;
let tokenReply: () => Response;
let registered: VoiceRoom[];
let unregistered: VoiceRoom[];
let registerImpl: (room: VoiceRoom) => Promise<void>;

function controller(overrides: Partial<VoiceControllerPorts> = {}) {
  return new VoiceSessionController({
    client: () =>
      createServiceClient({
        baseUrl: "https://svc.test",
        authHeaders: () => ({ Authorization: "Bearer t" }),
        desktopId: () => "desk-1234",
        fetch: (async (url: string, init: RequestInit) => {
          tokenRequests.push({ url, headers: init.headers as Record<string, string>, body: JSON.parse(String(init.body)) });
          return tokenReply();
        }) as typeof fetch,
      }),
    createSession: (source, options) => (session = new FakeVoiceSession(source, options)),
    voiceSettings: () => ({ language: "de", answerStyle: "concise" }),
    errorToast: (m) => toasts.push(m),
    registerDesktopRpc: (room) => {
      registered.push(room);
      return registerImpl(room);
    },
    unregisterDesktopRpc: (room) => unregistered.push(room),
    translate: (key) => en.errors[key.slice("errors.".length) as keyof typeof en.errors],
    ...overrides,
  });
}

/** Lets the token request and other awaited steps run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  toasts = [];
  tokenRequests = [];
  registered = [];
  unregistered = [];
  registerImpl = async () => {};
  tokenReply = () => new Response(JSON.stringify({ server_url: "wss://room.test", token: "tok" }));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("VoiceSessionController", () => {
  it("starts once, asks for a token for this desktop, connects and opens the microphone", async () => {
    const voice = controller();
    expect(session.options.agentConnectTimeoutMs).toBe(20_000);
    const first = voice.start("conv-1");
    const second = voice.start("conv-2");
    await settle();
    expect(voice.store.getState()).toMatchObject({ isSessionActive: true, activeConversationId: "conv-1" });
    expect(tokenRequests).toEqual([
      {
        url: "https://svc.test/api/livekit/token",
        headers: { "Content-Type": "application/json", "X-Ulmio-Desktop-Id": "desk-1234", Authorization: "Bearer t" },
        body: { conversation_id: "conv-1", language: "de", answer_style: "concise", desktop_id: "desk-1234" },
      },
    ]);
    session.connect();
    await first;
    await second;
    expect(session.tokens).toEqual([{ serverUrl: "wss://room.test", participantToken: "tok" }]);
    expect(session.microphone).toBe(true);
    expect(voice.isSessionActive).toBe(true);
  });

  it.each([
    [() => new Response(JSON.stringify({ detail: "Voice is not enabled" }), { status: 401 }), "Voice is not enabled"],
    [() => new Response("nope", { status: 500 }), "Token request failed: 500"],
  ])("fails the start with the token refusal and ends the session (%#)", async (reply, message) => {
    tokenReply = reply;
    const voice = controller();
    await expect(voice.start("c")).rejects.toThrow(message);
    expect(voice.isSessionActive).toBe(false);
    expect(session.ended).toBe(1);
    expect(session.microphoneCalls).toEqual([false]);
    expect(toasts).toEqual([]);
  });

  it("gives up after 25 s with the time-out text, without a drop toast", async () => {
    const voice = controller();
    const started = voice.start("c");
    const check = expect(started).rejects.toThrow(en.errors.voiceTimeout);
    await vi.advanceTimersByTimeAsync(24_999);
    expect(voice.isSessionActive).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await check;
    expect(voice.isSessionActive).toBe(false);
    expect(session.ended).toBe(1);
    expect(toasts).toEqual([]);
  });

  it("ends a session that is still connecting quietly", async () => {
    const voice = controller();
    const started = voice.start("c");
    await settle();
    await voice.end();
    await expect(started).resolves.toBeUndefined();
    expect(voice.isSessionActive).toBe(false);
    expect(toasts).toEqual([]);
    // A new start is possible afterwards.
    const again = voice.start("c");
    await settle();
    session.connect();
    await again;
    expect(voice.isSessionActive).toBe(true);
  });

  it("reports a drop after connecting, but not an end by the user nor a room that never connected", async () => {
    const voice = controller();
    const started = voice.start("c");
    await settle();
    session.connect();
    await started;
    session.drop();
    expect(voice.isSessionActive).toBe(false);
    expect(toasts).toEqual([en.errors.voiceDisconnected]);

    toasts = [];
    const again = voice.start("c");
    await settle();
    session.connect();
    await again;
    await voice.end();
    expect(toasts).toEqual([]);

    const refused = voice.start("c");
    await settle();
    session.refuse(new Error("could not establish signal connection"));
    await expect(refused).rejects.toThrow("could not establish signal connection");
    expect(toasts).toEqual([]);
  });

  it("toasts device and encryption errors of the room", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    controller();
    session.emit({ type: "media-device-error", error: new Error("NotAllowedError") });
    session.emit({ type: "encryption-error", error: new Error("key") });
    expect(toasts).toEqual([en.errors.microphone, en.errors.encryption]);
    expect(error.mock.calls.map((c) => c[0])).toEqual(["[voice] Media device error", "[voice] Encryption error"]);
  });

  it("offers the desktop methods while connected and withdraws them when the connection ends", async () => {
    const voice = controller();
    const started = voice.start("c");
    await settle();
    session.connect();
    await started;
    expect(registered).toEqual([session.room]);
    session.drop();
    expect(unregistered).toEqual([session.room]);
  });

  it("undoes a registration that finishes after the connection ended, and logs failures of a current one", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let finish: () => void = () => {};
    registerImpl = () => new Promise<void>((resolve) => (finish = resolve));
    const voice = controller();
    const started = voice.start("c");
    await settle();
    session.connect();
    await started;
    session.drop();
    expect(unregistered).toHaveLength(1);
    finish();
    await settle();
    expect(unregistered).toHaveLength(2);

    registerImpl = async () => {
      throw new Error("bridge not ready");
    };
    const again = voice.start("c");
    await settle();
    session.connect();
    await again;
    await settle();
    expect(error).toHaveBeenCalledWith("[agent-rpc] Registration failed", new Error("bridge not ready"));
    expect(voice.isSessionActive).toBe(true);
  });

  it("leaves the room on teardown without a drop toast", async () => {
    const voice = controller();
    const started = voice.start("c");
    await settle();
    session.connect();
    await started;
    voice.dispose();
    await settle();
    expect(session.disconnected).toBe(1);
    expect(session.microphone).toBe(false);
    expect(unregistered).toEqual([session.room]);
    expect(toasts).toEqual([]);
  });
});

describe("room calls through the tool bridge", () => {
  it("admits the agent's calls only, within the room's size limit", async () => {
    const { registerDesktopRpc, unregisterDesktopRpc } = await import("@/bridge");
    vi.spyOn(console, "log").mockImplementation(() => {});
    const voice = controller({ registerDesktopRpc, unregisterDesktopRpc });
    const started = voice.start("c");
    await settle();
    session.connect();
    await started;
    await settle();
    const [method] = [...session.room.methods.keys()];
    expect(method).toBeDefined();
    session.join("agent-1", true);
    session.join("user-2", false);
    await expect(session.room.call("user-2", method, "{}")).rejects.toThrow("Only the active Ulmio agent may use desktop tools");
    await expect(session.room.call("stranger", method, "{}")).rejects.toThrow("Only the active Ulmio agent may use desktop tools");
    await expect(session.room.call("agent-1", method, "x".repeat(20_000))).rejects.toThrow("Request payload too large");
    await expect(session.room.call("agent-1", "no_such_method", "{}")).rejects.toThrow("Method not supported at destination");
    // The connection ends: nothing stays offered.
    session.drop();
    expect(session.room.methods.size).toBe(0);
  });
});
