import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import type { AgentControls } from "../agent-control-bar";
import { VoiceSessionView } from "../voice-session-view";
import type { VoiceDeviceKind } from "../types";
import { FakeVoiceSession } from "./fake-room";

// Menus take their time on a busy machine; no step here waits on the clock.
vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });

const ALL_CONTROLS: AgentControls = { leave: true, microphone: true, camera: true, screenShare: true, chat: true };

function setup(controls?: AgentControls) {
  const session = new FakeVoiceSession(async () => ({ serverUrl: "wss://x", participantToken: "t" }), { agentConnectTimeoutMs: 20_000 });
  const view = () => (
    <I18nProvider>
      <VoiceSessionView session={session} preConnectMessage="Hey" onEnd={() => {}} controls={controls} />
    </I18nProvider>
  );
  return { session, view };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("device selection", () => {
  it.each<[VoiceDeviceKind, string, string, (s: FakeVoiceSession) => Promise<void>]>([
    ["audioinput", "Select microphone", "Toggle microphone", (s) => s.setMicrophoneEnabled(true)],
    ["videoinput", "Select camera", "Toggle camera", (s) => s.setCameraEnabled(true)],
  ])(
    "%s: offered once two devices have ids, asks for access on the first opening, and a choice becomes active",
    async (kind, selectName, _toggle, capture) => {
      const { session, view } = setup(ALL_CONTROLS);
      session.devices[kind] = [{ deviceId: "built-in", label: "Built-in" }];
      const user = userEvent.setup();
      render(view());
      await capture(session);
      await waitFor(() => expect(session.deviceListings.filter((l) => l.kind === kind).length).toBeGreaterThan(1));
      expect(screen.queryByRole("button", { name: selectName })).not.toBeInTheDocument();

      act(() =>
        session.changeDevices(kind, [
          { deviceId: "built-in", label: "Built-in" },
          { deviceId: "usb", label: "USB headset" },
        ]),
      );
      const selector = await screen.findByRole("button", { name: selectName });
      expect(session.deviceListings.some((l) => l.kind === kind && l.requestPermissions)).toBe(false);

      await user.click(selector);
      const menu = await screen.findByRole("menu");
      expect(session.deviceListings.filter((l) => l.kind === kind && l.requestPermissions)).toHaveLength(1);
      await user.click(within(menu).getByRole("menuitemradio", { name: "USB headset" }));
      expect(session.activeDevices[kind]).toBe("usb");

      await user.click(screen.getByRole("button", { name: selectName }));
      expect(within(await screen.findByRole("menu")).getByRole("menuitemradio", { name: "USB headset" })).toHaveAttribute(
        "aria-checked",
        "true",
      );
      // Access is asked for once only.
      expect(session.deviceListings.filter((l) => l.kind === kind && l.requestPermissions)).toHaveLength(1);
    },
  );

  it("stays hidden while the system hides the devices' ids", async () => {
    const { session, view } = setup();
    session.devices.audioinput = [
      { deviceId: "a", label: "A" },
      { deviceId: "b", label: "B" },
    ];
    render(view());
    await waitFor(() => expect(session.deviceListings).toHaveLength(1));
    expect(screen.queryByRole("button", { name: "Select microphone" })).not.toBeInTheDocument();
    // Once the microphone captures, the ids are known and the choice appears.
    await act(() => session.setMicrophoneEnabled(true));
    expect(await screen.findByRole("button", { name: "Select microphone" })).toBeInTheDocument();
  });
});

describe("camera and screen share", () => {
  it("the overlay offers screen share and no camera", () => {
    const { view } = setup();
    render(view());
    expect(screen.getByRole("button", { name: "Toggle screen share" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Toggle camera" })).not.toBeInTheDocument();
  });

  it("publishes through the session, shows the published track as a tile and keeps camera and screen share apart", async () => {
    const { session, view } = setup(ALL_CONTROLS);
    const user = userEvent.setup();
    render(view());
    const screenToggle = screen.getByRole("button", { name: "Toggle screen share" });
    const cameraToggle = screen.getByRole("button", { name: "Toggle camera" });

    await user.click(screenToggle);
    expect(screenToggle).toHaveAttribute("aria-pressed", "true");
    const shared = screen.getByRole("figure", { name: "Your screen" });
    const sharedTrack = session.screenShare!;
    expect([...sharedTrack.elements]).toEqual([shared.querySelector("video")]);

    await user.click(cameraToggle);
    expect(session.screenShare).toBeNull();
    expect(sharedTrack.elements.size).toBe(0);
    expect(screenToggle).toHaveAttribute("aria-pressed", "false");
    expect(cameraToggle).toHaveAttribute("aria-pressed", "true");
    expect(screen.queryByRole("figure", { name: "Your screen" })).not.toBeInTheDocument();
    const camera = session.camera!;
    expect(camera.elements.size).toBe(1);

    // A muted camera is still published but shows no tile.
    act(() => session.setVideoMuted(camera, true));
    expect(screen.queryByRole("figure", { name: "Your camera" })).not.toBeInTheDocument();
    act(() => session.setVideoMuted(camera, false));
    expect(screen.getByRole("figure", { name: "Your camera" })).toBeInTheDocument();

    await user.click(screenToggle);
    expect(session.camera).toBeNull();
    expect(screen.getByRole("figure", { name: "Your screen" })).toBeInTheDocument();
    await user.click(screenToggle);
    expect(session.screenShare).toBeNull();
    expect(screen.queryByRole("figure")).not.toBeInTheDocument();
  });

  it("a refused screen share shows no tile and leaves the toggle off", async () => {
    const { session, view } = setup();
    session.videoFailure = new DOMException("Permission denied", "NotAllowedError");
    const user = userEvent.setup();
    render(view());
    await user.click(screen.getByRole("button", { name: "Toggle screen share" }));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("[voice] Screen share failed", session.videoFailure));
    expect(screen.getByRole("button", { name: "Toggle screen share" })).toHaveAttribute("aria-pressed", "false");
    expect(screen.queryByRole("figure")).not.toBeInTheDocument();
  });

  it("the agent's own video takes the place of the visualiser", () => {
    const { session, view } = setup();
    render(view());
    const agentTile = screen.getByTestId("tile-agent");
    expect(agentTile.querySelector("[data-agent-state]")).not.toBeNull();
    act(() => session.publishAgentVideo(true));
    expect(within(agentTile).getByRole("figure", { name: "Ulmio" })).toBeInTheDocument();
    expect(session.agentVideo!.elements.size).toBe(1);
    act(() => session.publishAgentVideo(false));
    expect(agentTile.querySelector("[data-agent-state]")).not.toBeNull();
  });
});

describe("level meter and visualiser", () => {
  it("lights the microphone's bars by its level while it is on", async () => {
    vi.useFakeTimers();
    const { session, view } = setup();
    await session.setMicrophoneEnabled(true);
    render(view());
    const meter = screen.getByRole("meter", { name: "Microphone level" });
    expect(meter).toHaveAttribute("aria-valuenow", "0");
    for (const [level, bars] of [
      [0.01, "0"],
      [0.05, "1"],
      [0.1, "2"],
      [0.6, "3"],
    ] as const) {
      session.level = level;
      await act(() => vi.advanceTimersByTimeAsync(100));
      expect(meter).toHaveAttribute("aria-valuenow", bars);
    }
    expect(meter.querySelectorAll('[data-lit="true"]')).toHaveLength(3);
    await act(() => session.setMicrophoneEnabled(false));
    expect(screen.queryByRole("meter")).not.toBeInTheDocument();
  });

  it("lights the agent's bars by its state, and while speaking as high as it is loud", async () => {
    vi.useFakeTimers();
    const { session, view } = setup();
    render(view());
    const bars = () => [...screen.getByTestId("tile-agent").querySelectorAll("[data-lit]")] as HTMLElement[];
    const lit = () => bars().filter((b) => b.dataset.lit === "true").length;
    expect(lit()).toBe(0);
    act(() => session.setAgentState("speaking"));
    expect(lit()).toBe(5);
    session.agentLevel = 0;
    await act(() => vi.advanceTimersByTimeAsync(100));
    const quiet = parseInt(bars()[2].style.height, 10);
    session.agentLevel = 0.3;
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(parseInt(bars()[2].style.height, 10)).toBeGreaterThan(quiet);
    act(() => session.setAgentState("thinking"));
    const seen = new Set<string>();
    for (let i = 0; i < 3; i++) {
      seen.add(
        bars()
          .map((b) => b.dataset.lit)
          .join(),
      );
      await act(() => vi.advanceTimersByTimeAsync(250));
    }
    // Thinking moves through a pattern rather than standing still.
    expect(seen.size).toBeGreaterThan(1);
    act(() => session.setAgentState("failed"));
    expect(lit()).toBe(0);
  });
});
