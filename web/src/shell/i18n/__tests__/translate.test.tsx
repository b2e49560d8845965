import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render, renderHook, screen, act } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { I18nProvider, useI18n } from "../provider";
import { i18nInstance, interpolate } from "../instance";
import { INTERFACE_LOCALES } from "../locales";

function preferLanguages(...languages: string[]) {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(languages);
  vi.spyOn(navigator, "language", "get").mockReturnValue(languages[0] ?? "");
}

const wrapper = ({ children }: { children: ReactNode }) => <I18nProvider>{children}</I18nProvider>;

// These tests read the texts; their loading has tests of its own.
beforeAll(async () => {
  await Promise.all(INTERFACE_LOCALES.map((code) => i18nInstance.load(code)));
});
beforeEach(() => preferLanguages("en-US"));
afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
  document.documentElement.removeAttribute("lang");
  document.documentElement.removeAttribute("dir");
});

describe("lookup", () => {
  it.each([
    ["en", "locale.korean", "Korean"],
    ["en", "locale.chineseSimplified", "Chinese (Simplified)"],
    ["ru", "nav.home", "Главная"],
    ["ru", "errors.initializeTitle", "Failed to initialize"],
    ["de", "common.appName", "Ulmio"],
    ["pl", "common.appName", "Ulmio"],
    ["ja", "settings.tipVoice", "Voice conversation"],
    ["en", "no.such.key", "no.such.key"],
    ["pl", "nav.nothing", "nav.nothing"],
  ] as const)("in %s, %s shows %j", (locale, key, text) => {
    expect(i18nInstance.translate(locale, key)).toBe(text);
  });

  describe("plural forms", () => {
    it.each([
      ["en", 0, "0 items"],
      ["en", 1, "1 item"],
      ["en", 5, "5 items"],
      ["pl", 1, "1 element"],
      ["pl", 2, "2 elementy"],
      ["pl", 5, "5 elementów"],
      ["pl", 22, "22 elementy"],
      ["pl", 1.5, "1.5 elementu"],
      ["ru", 1, "1 item"],
      ["ru", 2, "2 items"],
      ["ru", 5, "5 items"],
    ] as const)("in %s, count %d gives %j", (locale, count, text) => {
      expect(i18nInstance.translate(locale, "count.item", { count })).toBe(text);
    });

    it("uses the plain key when no plural form matches or the count is not a number", () => {
      expect(i18nInstance.translate("en", "home.activeConnections", { count: 3 })).toBe("3 active");
      expect(i18nInstance.translate("pl", "count.item", { count: "kilka" })).toBe("kilka elementów");
    });
  });

  describe("interpolation", () => {
    it("fills placeholders as plain text, never as markup", () => {
      expect(i18nInstance.translate("en", "locale.languageChanged", { language: "Deutsch" })).toBe(
        "Interface language changed to Deutsch.",
      );
      expect(i18nInstance.translate("en", "chat.removeFile", { name: "<b>a&b</b>.txt" })).toBe("Remove <b>a&b</b>.txt");
    });

    it("fills every occurrence and leaves unknown placeholders visible", () => {
      expect(interpolate("{{a}} and {{ a }} but {{b}}", { a: 1 })).toBe("1 and 1 but {{b}}");
      expect(interpolate("{{a}}", { a: null })).toBe("{{a}}");
      expect(interpolate("{{a}}", { a: 0 })).toBe("0");
      expect(interpolate("{{toString}}", {})).toBe("{{toString}}");
    });
  });
});

describe("useI18n", () => {
  it("outside its provider fails with a clear error", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useI18n())).toThrow("useI18n must be used inside I18nProvider");
  });

  describe("given a web view preferring Portuguese and no stored choice", () => {
    it("starts in Portuguese and marks the document", () => {
      preferLanguages("pt-BR");
      const { result } = renderHook(() => useI18n(), { wrapper });
      expect(result.current.locale).toBe("pt");
      expect(result.current.direction).toBe("ltr");
      expect(result.current.t("nav.settings")).toBe("Configurações");
      expect(document.documentElement).toHaveAttribute("lang", "pt");
      expect(document.documentElement).toHaveAttribute("dir", "ltr");
    });
  });

  describe("when the user picks another language", () => {
    function LanguagePicker() {
      const { t, setLocale } = useI18n();
      return (
        <>
          <h1>{t("nav.home")}</h1>
          <button onClick={() => setLocale("ru")}>Русский</button>
          <button onClick={() => setLocale("ar")}>العربية</button>
        </>
      );
    }

    it("switches every text at once and stores the code", async () => {
      const user = userEvent.setup();
      render(<LanguagePicker />, { wrapper });
      expect(screen.getByRole("heading")).toHaveTextContent("Home");

      await user.click(screen.getByRole("button", { name: "Русский" }));
      expect(screen.getByRole("heading")).toHaveTextContent("Главная");
      expect(localStorage.getItem("ulmio:interface-locale")).toBe("ru");
      expect(document.documentElement).toHaveAttribute("lang", "ru");
    });

    it("writes a right-to-left language's direction on the document", async () => {
      const user = userEvent.setup();
      render(<LanguagePicker />, { wrapper });
      await user.click(screen.getByRole("button", { name: "العربية" }));
      expect(document.documentElement).toHaveAttribute("dir", "rtl");
      expect(localStorage.getItem("ulmio:interface-locale")).toBe("ar");
      expect(screen.getByRole("heading")).toHaveTextContent("Home");
    });

    it("still switches when storage refuses the write", () => {
      vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
      const { result } = renderHook(() => useI18n(), { wrapper });
      act(() => result.current.setLocale("ko"));
      expect(result.current.locale).toBe("ko");
      expect(result.current.t("nav.home")).toBe("홈");
    });

    it("gives a new translation function, so memoised texts refresh", () => {
      const { result } = renderHook(() => useI18n(), { wrapper });
      const before = result.current.t;
      act(() => result.current.setLocale("fr"));
      expect(result.current.t).not.toBe(before);
    });
  });

  describe("formatters", () => {
    it("format for the active language, with dollars by default", () => {
      const { result } = renderHook(() => useI18n(), { wrapper });
      expect(result.current.formatCurrency(1234.5)).toBe("$1,234.50");
      expect(result.current.formatCurrency(3, "EUR")).toBe("€3.00");
      expect(result.current.formatNumber(0.25, { style: "percent" })).toBe("25%");
      expect(result.current.formatDate("2026-03-12T12:00:00", { month: "long", day: "numeric" })).toBe("March 12");
      expect(result.current.formatRelativeTime(-1, "day")).toBe("yesterday");
      expect(result.current.formatRelativeTime(3, "day")).toBe("in 3 days");

      act(() => result.current.setLocale("de"));
      expect(result.current.formatCurrency(1234.5)).toMatch(/^1\.234,50\s\$$/);
      expect(result.current.formatRelativeTime(1, "day")).toBe("morgen");
    });
  });
});
