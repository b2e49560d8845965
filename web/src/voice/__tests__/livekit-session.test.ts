// The SDK adapter without a room server: what it does before and between connections.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Room, RpcError as RoomRpcError } from "livekit-client";
import { rpcError } from "@/bridge/rpc-error";
import { createLiveKitVoiceSession } from "../livekit-session";

const tokenSource = async () => ({ serverUrl: "wss://x", participantToken: "t" });
const create = () => createLiveKitVoiceSession(tokenSource, { agentConnectTimeoutMs: 20_000 });

const SYSTEM_DEVICES = [
  { kind: "audioinput", deviceId: "default", label: "Default", groupId: "g1" },
  { kind: "audioinput", deviceId: "usb", label: "USB headset", groupId: "g2" },
  { kind: "videoinput", deviceId: "cam", label: "Webcam", groupId: "g3" },
  { kind: "audiooutput", deviceId: "speakers", label: "Speakers", groupId: "g1" },
];

beforeEach(() => {
  localStorage.clear();
  vi.stubGlobal(
    "navigator",
    Object.assign(Object.create(navigator), {
      mediaDevices: {
        enumerateDevices: vi.fn(async () => SYSTEM_DEVICES.map((d) => ({ ...d, toJSON: () => d }))),
        getUserMedia: vi.fn(async () => ({ getTracks: () => [] })),
        addEventListener: () => {},
        removeEventListener: () => {},
      },
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("createLiveKitVoiceSession", () => {
  it("starts idle, lists the system's devices of a kind and remembers a chosen device for later sessions", async () => {
    const session = create();
    expect(session.isConnected()).toBe(false);
    expect(session.media()).toMatchObject({
      microphoneEnabled: false,
      cameraEnabled: false,
      screenShareEnabled: false,
      localVideo: null,
      agentVideo: null,
    });
    expect(session.media()).toBe(session.media());
    expect(session.microphoneLevel()).toBe(0);
    expect(session.agentAudioLevel()).toBe(0);

    expect(await session.listDevices("audioinput", false)).toEqual([
      { deviceId: "default", label: "Default" },
      { deviceId: "usb", label: "USB headset" },
    ]);

    await session.switchActiveDevice("audioinput", "usb");
    expect(session.media().activeDevices.audioinput).toBe("usb");
    // The next session (a restart of the app) captures from the same device.
    expect(create().media().activeDevices.audioinput).toBe("usb");
  });

  it("falls back to the system's default device when the stored choice is damaged", () => {
    localStorage.setItem("ulmio-voice-devices", "{not json");
    expect(create().media().activeDevices).toEqual({ audioinput: "default", videoinput: "default" });
    localStorage.setItem("ulmio-voice-devices", JSON.stringify({ audioinput: 7, videoinput: "cam" }));
    expect(create().media().activeDevices).toEqual({ audioinput: "default", videoinput: "cam" });
  });
});

describe("desktop methods registered on the SDK's room", () => {
  afterEach(() => vi.restoreAllMocks());

  // The SDK's own request handling, with only the packets it would publish caught.
  async function call(handler: () => Promise<string>) {
    const register = vi.spyOn(Room.prototype, "registerRpcMethod");
    const session = create();
    session.room.registerRpcMethod("fs:read", handler);
    const manager = (register.mock.contexts[0] as { rpcServerManager: Record<string, (...args: unknown[]) => unknown> }).rpcServerManager;
    vi.spyOn(manager, "publishRpcAck").mockImplementation(() => {});
    const failed = vi.spyOn(manager, "publishRpcResponsePacket").mockImplementation(() => {});
    const answered = vi.spyOn(manager, "publishRpcResponse").mockImplementation(async () => {});
    await manager.handleIncomingRpcRequest("agent-1", {
      id: "r1",
      method: "fs:read",
      payload: "{}",
      responseTimeoutMs: 10_000,
      version: 1,
    });
    return { failure: failed.mock.calls[0]?.[3], answer: answered.mock.calls[0]?.[2] };
  }

  it("hand the bridge's refusal to the caller as the SDK's error with code 1 and its message", async () => {
    const { failure } = await call(async () => {
      throw rpcError('Access denied: "/etc/passwd" is not in any granted folder. Ask for access to its folder first.');
    });
    expect(failure).toBeInstanceOf(RoomRpcError);
    expect(failure).toMatchObject({
      code: 1,
      message: 'Access denied: "/etc/passwd" is not in any granted folder. Ask for access to its folder first.',
    });
  });

  it("answer a handler's text as it is", async () => {
    expect(await call(async () => '{"ok":true}')).toEqual({ failure: undefined, answer: '{"ok":true}' });
  });
});
