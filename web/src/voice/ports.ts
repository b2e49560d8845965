// What the voice session needs from the rest of the web UI: by default the room SDK and the tool
// bridge's desktop methods (which check every caller). The shell fills in the voice settings.
import { registerDesktopRpc, unregisterDesktopRpc } from "@/bridge";
import { createLazyVoiceSession } from "./lazy-session";
import type { VoiceControllerPorts } from "./controller";
import { portRegistry } from "@/shell/ports";

export type VoicePorts = Omit<VoiceControllerPorts, "errorToast" | "translate">;

const defaults: VoicePorts = {
  // The room SDK loads on the first start, so it stays out of the shell's first chunk.
  createSession: createLazyVoiceSession(() => import("./livekit-session").then((sdk) => sdk.createLiveKitVoiceSession)),
  voiceSettings: () => ({ language: "en", answerStyle: "balanced" }),
  registerDesktopRpc,
  unregisterDesktopRpc,
};

const registry = portRegistry<VoicePorts>(defaults);

export const voicePorts = registry.get;
export const configureVoicePorts = registry.configure;
export const resetVoicePorts = registry.reset;
