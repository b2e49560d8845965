import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clampSpeechRate, normalizeVoice, sessionLanguageLabel, SessionLanguages } from "../options";
import { createPreferencesStore, PREFERENCES_KEY } from "../store";

const stored = (state: unknown, version: unknown = 0) => localStorage.setItem(PREFERENCES_KEY, JSON.stringify({ state, version }));
const saved = () => JSON.parse(localStorage.getItem(PREFERENCES_KEY)!);
const values = (store: ReturnType<typeof createPreferencesStore>) => {
  const { completedAt, language, answerStyle, voice, speechRate, preferredIntegrations, skippedIntegrations } = store.getState();
  return { completedAt, language, answerStyle, voice, speechRate, preferredIntegrations, skippedIntegrations };
};

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("preferences store: loading", () => {
  it("starts from the defaults on a first start and writes nothing", () => {
    const store = createPreferencesStore();
    expect(values(store)).toEqual({
      completedAt: undefined,
      language: "en",
      answerStyle: "balanced",
      voice: "ember",
      speechRate: 1,
      preferredIntegrations: [],
      skippedIntegrations: false,
    });
    expect(localStorage.getItem(PREFERENCES_KEY)).toBeNull();
  });

  it("seeds the language from the legacy voice settings only when no record exists", () => {
    localStorage.setItem("ulmio-voice-settings", JSON.stringify({ state: { language: "pl" } }));
    expect(createPreferencesStore().getState().language).toBe("pl");
    stored({ language: "de" });
    expect(createPreferencesStore().getState().language).toBe("de");
  });

  it.each([
    ["not json", "en"],
    [JSON.stringify({ state: { language: "" } }), "en"],
    [JSON.stringify({ state: { language: 7 } }), "en"],
    [JSON.stringify({ state: null }), "en"],
    [JSON.stringify(["pl"]), "en"],
  ])("ignores a legacy record %s", (legacy, language) => {
    localStorage.setItem("ulmio-voice-settings", legacy);
    expect(createPreferencesStore().getState().language).toBe(language);
  });

  it("repairs voice, rate and integrations and takes the rest as stored", () => {
    stored({
      completedAt: "2026-01-02T03:04:05.000Z",
      language: "xx-yy",
      answerStyle: "verbose",
      voice: "nova",
      speechRate: 2,
      preferredIntegrations: "slack",
      skippedIntegrations: true,
      unknownField: 1,
    });
    const store = createPreferencesStore();
    expect(values(store)).toEqual({
      completedAt: "2026-01-02T03:04:05.000Z",
      language: "xx-yy",
      answerStyle: "verbose",
      voice: "aura",
      speechRate: 1.5,
      preferredIntegrations: [],
      skippedIntegrations: true,
    });
    // Nothing is written back until the next change.
    expect(saved().state.voice).toBe("nova");
    store.getState().setAnswerStyle("concise");
    expect(saved().state).toMatchObject({ voice: "aura", speechRate: 1.5, answerStyle: "concise" });
  });

  it.each([[null], [""], [0], [{}]])("does not count a stored completedAt of %j as finished onboarding", (completedAt) => {
    stored({ completedAt, language: "de" });
    const store = createPreferencesStore();
    expect(store.getState().completedAt).toBeUndefined();
    expect(store.getState().language).toBe("de");
  });

  it("ignores a record of another version and one that does not parse", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    stored({ language: "fr", completedAt: "2026-01-01T00:00:00.000Z" }, 1);
    expect(values(createPreferencesStore())).toMatchObject({ language: "en", completedAt: undefined });
    expect(error).toHaveBeenCalled();

    localStorage.setItem(PREFERENCES_KEY, "{not json");
    const store = createPreferencesStore();
    expect(store.getState().language).toBe("en");
    store.getState().setLanguage("it");
    expect(saved()).toEqual({
      state: {
        language: "it",
        answerStyle: "balanced",
        voice: "ember",
        speechRate: 1,
        preferredIntegrations: [],
        skippedIntegrations: false,
      },
      version: 0,
    });
  });
});

describe("preferences store: actions", () => {
  it("toggles integrations: twice absent leaves the list, twice present moves it to the end", () => {
    const store = createPreferencesStore();
    const { togglePreferredIntegration: toggle } = store.getState();
    toggle("slack");
    toggle("gmail");
    toggle("notion");
    toggle("notion");
    expect(store.getState().preferredIntegrations).toEqual(["slack", "gmail"]);
    toggle("slack");
    toggle("slack");
    expect(store.getState().preferredIntegrations).toEqual(["gmail", "slack"]);
  });

  it("clamps the speech rate it is given", () => {
    const store = createPreferencesStore();
    store.getState().setSpeechRate(1.7);
    expect(store.getState().speechRate).toBe(1.5);
    store.getState().setSpeechRate(Number.NaN);
    expect(store.getState().speechRate).toBe(1);
  });

  it("records completion and whether onboarding was skipped", () => {
    vi.useFakeTimers({ now: new Date("2026-03-04T05:06:07.089Z") });
    try {
      const store = createPreferencesStore();
      store.getState().skipOnboarding();
      expect(store.getState()).toMatchObject({ completedAt: "2026-03-04T05:06:07.089Z", skippedIntegrations: true });
      store.getState().completeOnboarding();
      expect(saved().state).toMatchObject({ completedAt: "2026-03-04T05:06:07.089Z", skippedIntegrations: false });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("preference helpers", () => {
  it.each([
    ["nova", "aura"],
    ["aurora", "ember"],
    ["echo", "onyx"],
    ["onyx", "onyx"],
    ["robot", "ember"],
    ["toString", "ember"],
    [3, "ember"],
    [null, "ember"],
  ])("normalizeVoice(%j) is %s", (value, voice) => expect(normalizeVoice(value)).toBe(voice));

  it.each([
    [2, 1.5],
    [0.1, 0.5],
    [1.2, 1.2],
    ["1.2", 1],
    [null, 1],
    [Infinity, 1],
  ])("clampSpeechRate(%j) is %s", (value, rate) => expect(clampSpeechRate(value)).toBe(rate));

  it("labels session languages", () => {
    expect(SessionLanguages).toHaveLength(39);
    expect(sessionLanguageLabel("pt-BR")).toBe("Portuguese (Brazil)");
    expect(sessionLanguageLabel("en-US")).toBe("English (United States)");
    expect(sessionLanguageLabel("cmn")).toBe("Mandarin");
    expect(sessionLanguageLabel("xx")).toBe("XX");
    expect(sessionLanguageLabel("xx-yy")).toBe("XX-YY");
  });
});
