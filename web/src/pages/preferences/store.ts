// The user's session preferences: onboarding completion, session language, answer style, voice,
// speech rate and the integrations picked during onboarding. Kept in local storage.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { clampSpeechRate, normalizeVoice, readLegacySessionLanguage, type AnswerStyleId, type VoiceId } from "./options";

export const PREFERENCES_KEY = "ulmio-onboarding-preferences";

export interface Preferences {
  completedAt?: string;
  language: string;
  answerStyle: AnswerStyleId | (string & {});
  voice: VoiceId;
  speechRate: number;
  preferredIntegrations: string[];
  skippedIntegrations: boolean;
}

export interface PreferencesActions {
  setLanguage: (language: string) => void;
  setAnswerStyle: (answerStyle: string) => void;
  setVoice: (voice: VoiceId) => void;
  setSpeechRate: (rate: number) => void;
  togglePreferredIntegration: (toolkit: string) => void;
  completeOnboarding: () => void;
  skipOnboarding: () => void;
}

export type PreferencesState = Preferences & PreferencesActions;

export const DefaultPreferences: Readonly<Preferences> = {
  language: "en",
  answerStyle: "balanced",
  voice: "ember",
  speechRate: 1,
  preferredIntegrations: [],
  skippedIntegrations: false,
};

const FIELDS = ["completedAt", "language", "answerStyle", "voice", "speechRate", "preferredIntegrations", "skippedIntegrations"] as const;

/** The stored fields over the starting values, with voice, rate and integrations repaired. */
export function mergeStoredPreferences(stored: unknown, start: PreferencesState): PreferencesState {
  const record = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  const merged: PreferencesState = { ...start };
  for (const field of FIELDS) {
    if (Object.hasOwn(record, field)) (merged as unknown as Record<string, unknown>)[field] = record[field];
  }
  // Only a time counts as finished onboarding; a stored null or any other value does not.
  if (typeof merged.completedAt !== "string" || merged.completedAt === "") delete merged.completedAt;
  merged.voice = normalizeVoice(record.voice);
  merged.speechRate = clampSpeechRate(Object.hasOwn(record, "speechRate") ? record.speechRate : start.speechRate);
  merged.preferredIntegrations = Array.isArray(record.preferredIntegrations)
    ? (record.preferredIntegrations as string[])
    : start.preferredIntegrations;
  return merged;
}

function startingPreferences(): Preferences {
  const legacy = readLegacySessionLanguage();
  return { ...DefaultPreferences, preferredIntegrations: [], ...(legacy ? { language: legacy } : {}) };
}

export function createPreferencesStore() {
  return create<PreferencesState>()(
    persist(
      (set) => ({
        ...startingPreferences(),
        setLanguage: (language) => set({ language }),
        setAnswerStyle: (answerStyle) => set({ answerStyle }),
        setVoice: (voice) => set({ voice }),
        setSpeechRate: (rate) => set({ speechRate: clampSpeechRate(rate) }),
        togglePreferredIntegration: (toolkit) =>
          set(({ preferredIntegrations }) => ({
            preferredIntegrations: preferredIntegrations.includes(toolkit)
              ? preferredIntegrations.filter((id) => id !== toolkit)
              : [...preferredIntegrations, toolkit],
          })),
        completeOnboarding: () => set({ completedAt: new Date().toISOString(), skippedIntegrations: false }),
        skipOnboarding: () => set({ completedAt: new Date().toISOString(), skippedIntegrations: true }),
      }),
      {
        name: PREFERENCES_KEY,
        version: 0,
        storage: createJSONStorage(() => localStorage),
        partialize: (s): Preferences => {
          const out: Preferences = {
            language: s.language,
            answerStyle: s.answerStyle,
            voice: s.voice,
            speechRate: s.speechRate,
            preferredIntegrations: s.preferredIntegrations,
            skippedIntegrations: s.skippedIntegrations,
          };
          if (s.completedAt !== undefined) out.completedAt = s.completedAt;
          return out;
        },
        merge: (stored, current) => mergeStoredPreferences(stored, current),
      },
    ),
  );
}

export const usePreferencesStore = createPreferencesStore();

/** Whether onboarding has been finished or skipped (the signed-in layout redirects until then). */
export function useOnboardingCompleted(): boolean {
  return usePreferencesStore((s) => s.completedAt !== undefined);
}
