import { describe, expect, it, vi } from "vitest";
import { createLazyVoiceSession } from "../lazy-session";
import type { VoiceSessionFactory } from "../types";
import { FakeVoiceSession } from "./fake-room";

const tokenSource = async () => ({ serverUrl: "wss://x", participantToken: "t" });

describe("createLazyVoiceSession", () => {
  it("loads the room SDK on the first start only, then forwards the session and its room", async () => {
    let inner: FakeVoiceSession | undefined;
    const factory: VoiceSessionFactory = (source, options) => (inner = new FakeVoiceSession(source, options));
    const load = vi.fn(async () => factory);
    const session = createLazyVoiceSession(load)(tokenSource, { agentConnectTimeoutMs: 20_000 });
    const changes = vi.fn();
    const events = vi.fn();
    session.subscribe(changes);
    session.onRoomEvent(events);

    // The shell's teardown and a microphone switched off before any start load nothing.
    await session.setMicrophoneEnabled(false);
    await session.end();
    await session.disconnectRoom();
    session.room.unregisterRpcMethod("anything");
    expect(load).not.toHaveBeenCalled();
    expect(session.isConnected()).toBe(false);
    expect(session.agentState()).toBe("disconnected");
    expect(session.media()).toBe(session.media());
    expect(session.room.remoteParticipant("agent")).toBeUndefined();

    const started = session.start({ signal: new AbortController().signal, microphoneEnabled: false });
    await vi.waitFor(() => expect(inner?.tokens).toHaveLength(1));
    inner!.connect();
    await started;
    const cancelled = new AbortController();
    cancelled.abort();
    await expect(session.start({ signal: cancelled.signal, microphoneEnabled: false })).rejects.toThrow("Voice startup cancelled");
    expect(load).toHaveBeenCalledOnce();
    expect(inner!.options.agentConnectTimeoutMs).toBe(20_000);
    expect(session.isConnected()).toBe(true);
    expect(changes).toHaveBeenCalled();

    inner!.join("agent-1", true);
    const handler = vi.fn(async () => "ok");
    session.room.registerRpcMethod("ping", handler);
    expect(session.room.remoteParticipant("agent-1")).toEqual({ identity: "agent-1", isAgent: true });
    await expect(inner!.room.call("agent-1", "ping", "{}")).resolves.toBe("ok");
    const error = new Error("no microphone");
    inner!.emit({ type: "media-device-error", error });
    expect(events).toHaveBeenCalledWith({ type: "media-device-error", error });
    await session.setScreenShareEnabled(true);
    expect(session.media().localVideo?.source).toBe("screen_share");
  });

  it("a failed load fails that start and is tried again by the next", async () => {
    const load = vi
      .fn<() => Promise<VoiceSessionFactory>>()
      .mockRejectedValueOnce(new Error("Failed to fetch dynamically imported module"))
      .mockResolvedValue((source, options) => new FakeVoiceSession(source, options));
    const session = createLazyVoiceSession(load)(tokenSource, { agentConnectTimeoutMs: 20_000 });
    await expect(session.start({ signal: new AbortController().signal, microphoneEnabled: false })).rejects.toThrow("Failed to fetch");
    const aborted = new AbortController();
    aborted.abort();
    await expect(session.start({ signal: aborted.signal, microphoneEnabled: false })).rejects.toThrow("Voice startup cancelled");
    expect(load).toHaveBeenCalledTimes(2);
  });
});
