import { describe, expect, it } from "vitest";
import { INTERFACE_LOCALES, LOCALE_OPTIONS, type InterfaceLocale } from "../locales";
import { TRANSLATION_TABLES } from "../instance";
import type { TranslationTable } from "../tables/types";

const SECTIONS = [
  "common",
  "locale",
  "nav",
  "errors",
  "updates",
  "settings",
  "home",
  "auth",
  "onboarding",
  "agent",
  "chat",
  "notes",
  "tasks",
  "health",
  "finance",
  "mind",
  "research",
  "image",
  "count",
  "answerStyle",
] as const;

// Keys each language holds per section, in the order of SECTIONS.
const COVERAGE: Record<InterfaceLocale, number[]> = {
  en: [24, 15, 15, 6, 4, 81, 25, 40, 30, 21, 73, 10, 28, 14, 21, 11, 15, 18, 5, 8],
  pl: [24, 15, 15, 6, 4, 81, 25, 40, 30, 21, 73, 10, 28, 14, 21, 11, 15, 18, 5, 8],
  ru: [22, 15, 14, 0, 4, 23, 14, 19, 12, 12, 18, 6, 10, 10, 13, 7, 8, 9, 0, 0],
  hr: [22, 15, 14, 0, 0, 23, 14, 19, 12, 12, 18, 6, 10, 10, 13, 7, 8, 9, 0, 0],
  it: [22, 15, 14, 0, 0, 23, 14, 19, 12, 12, 18, 6, 10, 10, 13, 7, 8, 9, 0, 0],
  es: [22, 15, 14, 0, 0, 23, 14, 19, 12, 12, 18, 6, 10, 10, 13, 7, 8, 9, 0, 0],
  "zh-CN": [22, 15, 14, 0, 0, 23, 14, 19, 12, 12, 18, 6, 10, 10, 13, 7, 8, 9, 0, 0],
  de: [23, 15, 15, 0, 0, 20, 12, 13, 8, 8, 14, 5, 8, 8, 9, 6, 5, 6, 0, 0],
  fr: [22, 15, 14, 0, 0, 20, 12, 13, 8, 8, 14, 5, 8, 8, 9, 6, 5, 6, 0, 0],
  pt: [22, 15, 14, 0, 0, 20, 12, 13, 8, 8, 14, 5, 8, 8, 9, 6, 5, 6, 0, 0],
  ja: [22, 15, 14, 0, 0, 20, 12, 13, 8, 8, 14, 5, 8, 8, 9, 6, 5, 6, 0, 0],
  ko: [22, 15, 14, 0, 0, 20, 12, 13, 8, 8, 14, 5, 8, 8, 9, 6, 5, 6, 0, 0],
};

const TOTALS: Record<InterfaceLocale, number> = {
  en: 464,
  pl: 464,
  ru: 216,
  hr: 212,
  it: 212,
  es: 212,
  "zh-CN": 212,
  de: 175,
  fr: 173,
  pt: 173,
  ja: 173,
  ko: 173,
};

function keysOf(table: TranslationTable): string[] {
  return Object.entries(table).flatMap(([section, leaves]) => Object.keys(leaves ?? {}).map((leaf) => `${section}.${leaf}`));
}

function textOf(table: TranslationTable, key: string): string | undefined {
  const [section, leaf] = key.split(".");
  return (table as Record<string, Record<string, string> | undefined>)[section]?.[leaf];
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((match) => match[1]).sort();
}

const english = TRANSLATION_TABLES.en;
const englishKeys = new Set(keysOf(english));

describe("the English master table", () => {
  it("has 464 keys in 20 sections, in order", () => {
    expect(Object.keys(english)).toEqual(SECTIONS);
    expect(englishKeys.size).toBe(464);
  });

  it("has a non-empty text for every key", () => {
    for (const key of englishKeys) expect(textOf(english, key), key).toMatch(/\S/);
  });
});

describe.each(INTERFACE_LOCALES.filter((code) => code !== "en"))("the %s table", (code) => {
  const table = TRANSLATION_TABLES[code];
  const keys = keysOf(table);

  it("holds only keys that English has", () => {
    expect(keys.filter((key) => !englishKeys.has(key))).toEqual([]);
  });

  it("covers each section as far as planned", () => {
    const counts = SECTIONS.map((section) => Object.keys(table[section] ?? {}).length);
    expect(counts).toEqual(COVERAGE[code]);
    expect(keys).toHaveLength(TOTALS[code]);
  });

  it("keeps every placeholder of the English text and adds none", () => {
    for (const key of keys) {
      expect(placeholders(textOf(table, key)!), key).toEqual(placeholders(textOf(english, key)!));
    }
  });

  it("has a text for every key it holds", () => {
    for (const key of keys) expect(textOf(table, key), key).toMatch(/\S/);
  });
});

describe("language names", () => {
  it("are listed in interface order with their name keys present in English", () => {
    expect(LOCALE_OPTIONS.map((option) => option.code)).toEqual([...INTERFACE_LOCALES]);
    for (const option of LOCALE_OPTIONS) expect(englishKeys.has(option.translationKey)).toBe(true);
  });

  it("leave the product name to English everywhere but in Polish", () => {
    const withAppName = INTERFACE_LOCALES.filter((code) => textOf(TRANSLATION_TABLES[code], "common.appName"));
    expect(withAppName).toEqual(["en", "pl"]);
  });
});
