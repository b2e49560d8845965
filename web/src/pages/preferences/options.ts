// The choices the onboarding and settings screens offer, and helpers over stored values.

export type VoiceId = "ember" | "solace" | "aura" | "onyx";
export type AnswerStyleId = "concise" | "balanced" | "detailed" | "technical";

export const VoiceOptions: ReadonlyArray<{ id: VoiceId; label: string; accent: string }> = [
  { id: "ember", label: "Ember", accent: "Warm, close, steady" },
  { id: "solace", label: "Solace", accent: "Calm, grounded, clear" },
  { id: "aura", label: "Aura", accent: "Bright, fluid, present" },
  { id: "onyx", label: "Onyx", accent: "Deep, composed, precise" },
];

/** Voice ids of earlier versions. */
export const LegacyVoiceMap: Readonly<Record<string, VoiceId>> = {
  aurora: "ember",
  kai: "solace",
  nova: "aura",
  echo: "onyx",
};

export const AnswerStyleOptions: ReadonlyArray<{ id: AnswerStyleId; label: string; description: string }> = [
  { id: "concise", label: "Concise", description: "Brief and direct." },
  { id: "balanced", label: "Balanced", description: "Context, kept tight." },
  { id: "detailed", label: "Detailed", description: "Rationale included." },
  { id: "technical", label: "Technical", description: "Precise tradeoffs." },
];

export interface SessionLanguage {
  code: string;
  label: string;
  region?: string;
}

export const SessionLanguages: ReadonlyArray<SessionLanguage> = [
  { code: "en", label: "English" },
  { code: "en-US", label: "English", region: "United States" },
  { code: "en-GB", label: "English", region: "United Kingdom" },
  { code: "pl", label: "Polish" },
  { code: "es", label: "Spanish" },
  { code: "es-419", label: "Spanish", region: "Latin America" },
  { code: "de", label: "German" },
  { code: "fr", label: "French" },
  { code: "it", label: "Italian" },
  { code: "pt", label: "Portuguese" },
  { code: "pt-BR", label: "Portuguese", region: "Brazil" },
  { code: "nl", label: "Dutch" },
  { code: "sv", label: "Swedish" },
  { code: "no", label: "Norwegian" },
  { code: "da", label: "Danish" },
  { code: "fi", label: "Finnish" },
  { code: "cs", label: "Czech" },
  { code: "hr", label: "Croatian" },
  { code: "sk", label: "Slovak" },
  { code: "hu", label: "Hungarian" },
  { code: "ro", label: "Romanian" },
  { code: "bg", label: "Bulgarian" },
  { code: "el", label: "Greek" },
  { code: "tr", label: "Turkish" },
  { code: "ru", label: "Russian" },
  { code: "uk", label: "Ukrainian" },
  { code: "ar", label: "Arabic" },
  { code: "he", label: "Hebrew" },
  { code: "hi", label: "Hindi" },
  { code: "ja", label: "Japanese" },
  { code: "ko", label: "Korean" },
  { code: "cmn", label: "Mandarin" },
  { code: "yue", label: "Cantonese" },
  { code: "id", label: "Indonesian" },
  { code: "ms", label: "Malay" },
  { code: "th", label: "Thai" },
  { code: "vi", label: "Vietnamese" },
  { code: "af", label: "Afrikaans" },
  { code: "sw", label: "Swahili" },
];

export const CommonSessionLanguages: ReadonlyArray<string> = ["en", "pl", "ru", "hr", "es", "de", "fr", "it", "pt"];

export const DefaultIntegrations: ReadonlyArray<string> = ["slack", "gmail", "googlecalendar", "linear", "notion", "github"];

export function normalizeVoice(value: unknown): VoiceId {
  if (typeof value !== "string") return "ember";
  if (VoiceOptions.some((v) => v.id === value)) return value as VoiceId;
  return Object.hasOwn(LegacyVoiceMap, value) ? LegacyVoiceMap[value] : "ember";
}

export function clampSpeechRate(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 1;
  return Math.min(1.5, Math.max(0.5, value));
}

export function sessionLanguageLabel(code: string): string {
  const entry = SessionLanguages.find((l) => l.code === code);
  if (!entry) return code.toUpperCase();
  return entry.region ? `${entry.label} (${entry.region})` : entry.label;
}

/** The session language that earlier versions kept with their voice settings, if any. */
export function readLegacySessionLanguage(): string | undefined {
  try {
    const raw = localStorage.getItem("ulmio-voice-settings");
    if (raw === null) return undefined;
    const parsed: unknown = JSON.parse(raw);
    if (typeof parsed !== "object" || parsed === null) return undefined;
    const state = (parsed as { state?: unknown }).state;
    if (typeof state !== "object" || state === null) return undefined;
    const language = (state as { language?: unknown }).language;
    return typeof language === "string" && language !== "" ? language : undefined;
  } catch {
    return undefined;
  }
}
