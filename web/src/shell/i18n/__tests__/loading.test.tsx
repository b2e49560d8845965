import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nProvider, useI18n } from "../provider";
import { i18nInstance, TranslationInstance } from "../instance";
import type { InterfaceLocale } from "../locales";
import type { TranslationTable } from "../tables/types";

// The Japanese chunk arrives when a test lets it; the Korean one cannot be fetched.
const chunks = vi.hoisted(() => {
  let release!: () => void;
  const japanese = new Promise<void>((resolve) => (release = resolve));
  return { japanese, releaseJapanese: () => release() };
});
vi.mock("../tables/ja", async (importOriginal) => {
  await chunks.japanese;
  return importOriginal();
});
vi.mock("../tables/ko", () => {
  throw new TypeError("Failed to fetch dynamically imported module");
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe("a language's table", () => {
  const french = { nav: { home: "Accueil" } } satisfies TranslationTable;

  it("is asked for once however often it is wanted; until it is in, its texts are English's", async () => {
    const answer = deferred<TranslationTable>();
    const loader = vi.fn((_locale: InterfaceLocale) => answer.promise);
    const instance = new TranslationInstance(loader);
    const told = vi.fn();
    instance.subscribe(told);

    const first = instance.load("fr-CA");
    const second = instance.load("fr");
    expect(loader.mock.calls).toEqual([["fr"]]);
    expect(instance.isLoaded("fr")).toBe(false);
    expect(instance.translate("fr", "nav.home")).toBe("Home");

    answer.resolve(french);
    await expect(Promise.all([first, second])).resolves.toEqual(["fr", "fr"]);
    expect(instance.isLoaded("fr")).toBe(true);
    expect(instance.translate("fr", "nav.home")).toBe("Accueil");
    // A key the language lacks is still English's.
    expect(instance.translate("fr", "nav.settings")).toBe("Settings");
    expect(told).toHaveBeenCalledTimes(1);
    await instance.load("fr");
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it("needs no load for English or a language the app lacks", async () => {
    const loader = vi.fn();
    const instance = new TranslationInstance(loader);
    await expect(instance.load("en-GB")).resolves.toBe("en");
    await expect(instance.load("sv")).resolves.toBe("en");
    expect(instance.isLoaded("sv")).toBe(true);
    expect(loader).not.toHaveBeenCalled();
  });

  it("that cannot be loaded leaves English in place, and the next ask tries again", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const answers = [deferred<TranslationTable>(), deferred<TranslationTable>()];
    const loader = vi.fn(() => answers[loader.mock.calls.length - 1].promise);
    const instance = new TranslationInstance(loader);

    const failed = instance.load("fr");
    answers[0].reject(new TypeError("Failed to fetch dynamically imported module"));
    await expect(failed).resolves.toBe("fr");
    expect(instance.isLoaded("fr")).toBe(false);
    expect(instance.translate("fr", "nav.home")).toBe("Home");
    expect(console.warn).toHaveBeenCalledTimes(1);

    const retried = instance.load("fr");
    answers[1].resolve(french);
    await retried;
    expect(loader).toHaveBeenCalledTimes(2);
    expect(instance.translate("fr", "nav.home")).toBe("Accueil");
  });
});

describe("choosing a language", () => {
  function LanguagePicker() {
    const { t, setLocale } = useI18n();
    return (
      <>
        <h1>{t("nav.home")}</h1>
        <button onClick={() => setLocale("ja")}>日本語</button>
        <button onClick={() => setLocale("de")}>Deutsch</button>
        <button onClick={() => setLocale("ko")}>한국어</button>
      </>
    );
  }

  beforeEach(() => vi.spyOn(console, "warn").mockImplementation(() => {}));
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it("keeps the current language until the chosen one's texts are in, and the latest choice wins", async () => {
    const user = userEvent.setup();
    localStorage.setItem("ulmio:interface-locale", "de");
    render(<LanguagePicker />, { wrapper: I18nProvider });
    await act(() => i18nInstance.load("de"));
    expect(screen.getByRole("heading")).toHaveTextContent("Start");

    await user.click(screen.getByRole("button", { name: "日本語" }));
    // Neither English nor keys while the chunk is on its way.
    expect(screen.getByRole("heading")).toHaveTextContent("Start");
    expect(document.documentElement).toHaveAttribute("lang", "de");
    expect(localStorage.getItem("ulmio:interface-locale")).toBe("ja");

    // Changed back before it came: it must not take over when it does.
    await user.click(screen.getByRole("button", { name: "Deutsch" }));
    await act(async () => {
      chunks.releaseJapanese();
      await import("../tables/ja");
    });
    expect(screen.getByRole("heading")).toHaveTextContent("Start");
    expect(document.documentElement).toHaveAttribute("lang", "de");

    // Now in place, the same choice switches at once.
    await user.click(screen.getByRole("button", { name: "日本語" }));
    expect(screen.getByRole("heading")).toHaveTextContent("ホーム");
    expect(document.documentElement).toHaveAttribute("lang", "ja");
  });

  it.each([
    ["stored from an earlier run", () => localStorage.setItem("ulmio:interface-locale", "ko"), async () => {}],
    ["picked", () => {}, () => userEvent.click(screen.getByRole("button", { name: "한국어" }))],
  ])("shows English when the chosen language's texts cannot be loaded (%s)", async (_how, before, choose) => {
    before();
    render(<LanguagePicker />, { wrapper: I18nProvider });
    await choose();
    // Settles once the fetch has failed.
    await act(() => i18nInstance.load("ko"));
    expect(console.warn).toHaveBeenCalled();
    expect(document.documentElement).toHaveAttribute("lang", "ko");
    expect(screen.getByRole("heading")).toHaveTextContent("Home");
    expect(localStorage.getItem("ulmio:interface-locale")).toBe("ko");
  });
});
