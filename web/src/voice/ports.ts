// What the voice session needs from the rest of the web UI: by default the room SDK, the tool
// bridge's desktop methods (which check every caller) and its desktop id. The shell fills in the
// voice settings.
import { registerDesktopRpc, unregisterDesktopRpc } from "@/bridge";
import { getAuthHeaders } from "@/shell/service/auth-token";
import { getDesktopId } from "@/shell/service/desktop-id";
import { SERVICE_BASE_URL } from "@/shell/settings";
import { createLazyVoiceSession } from "./lazy-session";
import type { VoiceControllerPorts } from "./controller";

export type VoicePorts = Omit<VoiceControllerPorts, "errorToast" | "translate">;

const defaults: VoicePorts = {
  serviceBaseUrl: () => SERVICE_BASE_URL,
  getAuthHeaders,
  getDesktopId,
  // The room SDK loads on the first start, so it stays out of the shell's first chunk.
  createSession: createLazyVoiceSession(() => import("./livekit-session").then((sdk) => sdk.createLiveKitVoiceSession)),
  voiceSettings: () => ({ language: "en", answerStyle: "balanced" }),
  registerDesktopRpc,
  unregisterDesktopRpc,
};

let ports: VoicePorts = { ...defaults };

export function voicePorts(): VoicePorts {
  return ports;
}

export function configureVoicePorts(next: Partial<VoicePorts>): void {
  ports = { ...ports, ...next };
}

export function resetVoicePorts(): void {
  ports = { ...defaults };
}
