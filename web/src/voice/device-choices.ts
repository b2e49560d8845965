// The user's microphone and camera choices, kept between sessions and restarts.
import type { VoiceDeviceKind } from "./types";

const KEY = "ulmio-voice-devices";

export type DeviceChoices = Partial<Record<VoiceDeviceKind, string>>;

export function loadDeviceChoices(): DeviceChoices {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(KEY) ?? "{}");
    if (!parsed || typeof parsed !== "object") return {};
    const choices: DeviceChoices = {};
    for (const kind of ["audioinput", "videoinput"] as const) {
      const id = (parsed as Record<string, unknown>)[kind];
      if (typeof id === "string" && id) choices[kind] = id;
    }
    return choices;
  } catch {
    return {};
  }
}

export function saveDeviceChoice(kind: VoiceDeviceKind, deviceId: string): void {
  try {
    localStorage.setItem(KEY, JSON.stringify({ ...loadDeviceChoices(), [kind]: deviceId }));
  } catch {
    // Storage full or unavailable: the choice holds for this session only.
  }
}
