// The SDK adapter without a room server: what it does before and between connections.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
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
