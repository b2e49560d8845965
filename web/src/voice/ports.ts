// What the voice session needs from the rest of the web UI. The shell fills in the desktop
// methods (the tool bridge's registration, which checks every caller) and the voice settings.
import { chatPorts } from "@/conversation/ports";
import { getAuthHeaders } from "@/signin/token-bridge";
import { createLiveKitVoiceSession } from "./livekit-session";
import type { VoiceControllerPorts } from "./controller";

export type VoicePorts = Omit<VoiceControllerPorts, "errorToast" | "translate">;

const defaults: VoicePorts = {
  serviceBaseUrl: () => chatPorts().serviceBaseUrl(),
  getAuthHeaders,
  getDesktopId: () => chatPorts().getDesktopId(),
  createSession: createLiveKitVoiceSession,
  voiceSettings: () => ({ language: "en", answerStyle: "balanced" }),
  // Until the tool bridge is connected, no desktop method is offered to the room.
  registerDesktopRpc: async () => {},
  unregisterDesktopRpc: () => {},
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
