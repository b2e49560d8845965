import { afterEach, describe, expect, it, vi } from "vitest";
import { detectInitialLocale, resolveLocale } from "../locales";

describe("resolveLocale", () => {
  it.each([
    [undefined, "en"],
    ["", "en"],
    ["pl", "pl"],
    ["PL", "pl"],
    ["ZH-cn", "zh-CN"],
    ["zh-TW", "zh-CN"],
    ["pt-BR", "pt"],
    ["de-AT", "de"],
    ["sv-SE", "en"],
    ["xx", "en"],
  ])("maps %j to %s", (code, expected) => {
    expect(resolveLocale(code)).toBe(expected);
  });
});

describe("detectInitialLocale", () => {
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  function preferLanguages(languages: string[], language = languages[0] ?? "") {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(languages);
    vi.spyOn(navigator, "language", "get").mockReturnValue(language);
  }

  describe("given no stored choice", () => {
    it.each([
      [["pt-BR", "en-US"], "pt"],
      [["sv-SE"], "en"],
      [["ja"], "ja"],
    ])("follows the web view's first preferred language %j", (languages, expected) => {
      preferLanguages(languages);
      expect(detectInitialLocale()).toBe(expected);
    });

    it("falls back to the web view's language when it lists no preferences", () => {
      preferLanguages([], "ko-KR");
      expect(detectInitialLocale()).toBe("ko");
    });
  });

  describe("given a stored choice", () => {
    it.each([
      ["PL", "pl"],
      ["xx", "en"],
    ])("resolves the stored %j to %s and leaves the stored value alone", (stored, expected) => {
      preferLanguages(["fr-FR"]);
      localStorage.setItem("ulmio:interface-locale", stored);
      expect(detectInitialLocale()).toBe(expected);
      expect(localStorage.getItem("ulmio:interface-locale")).toBe(stored);
    });

    it("ignores an empty stored value", () => {
      preferLanguages(["fr-FR"]);
      localStorage.setItem("ulmio:interface-locale", "");
      expect(detectInitialLocale()).toBe("fr");
    });
  });

  describe("when local storage cannot be read", () => {
    it("counts as no stored value", () => {
      preferLanguages(["it-IT"]);
      vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
        throw new DOMException("blocked", "SecurityError");
      });
      expect(detectInitialLocale()).toBe("it");
    });
  });
});
