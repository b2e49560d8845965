import { describe, expect, it } from "vitest";
import { INTERFACE_LOCALES, LOCALE_OPTIONS, type InterfaceLocale } from "../locales";
import { loadBundledTable } from "../instance";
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
  en: [24, 15, 15, 6, 4, 81, 25, 40, 34, 21, 76, 10, 28, 14, 21, 12, 15, 18, 5, 8],
  pl: [24, 15, 15, 6, 4, 81, 25, 40, 34, 21, 76, 10, 28, 14, 21, 12, 15, 18, 5, 8],
  ru: [23, 15, 15, 0, 4, 23, 15, 19, 16, 12, 22, 6, 15, 10, 13, 8, 8, 9, 0, 0],
  hr: [23, 15, 15, 0, 0, 23, 15, 19, 16, 12, 22, 6, 15, 10, 13, 8, 8, 9, 0, 0],
  it: [23, 15, 15, 0, 0, 23, 15, 19, 16, 12, 22, 6, 15, 10, 13, 8, 8, 9, 0, 0],
  es: [23, 15, 15, 0, 0, 23, 15, 19, 16, 12, 22, 6, 15, 10, 13, 8, 8, 9, 0, 0],
  "zh-CN": [23, 15, 15, 0, 0, 23, 15, 19, 16, 12, 22, 6, 15, 10, 13, 8, 8, 9, 0, 0],
  de: [23, 15, 15, 0, 0, 20, 13, 13, 14, 8, 18, 5, 13, 8, 9, 7, 5, 6, 0, 0],
  fr: [23, 15, 15, 0, 0, 20, 13, 13, 12, 8, 18, 5, 13, 8, 9, 7, 5, 6, 0, 0],
  pt: [23, 15, 15, 0, 0, 20, 13, 13, 12, 8, 18, 5, 13, 8, 9, 7, 5, 6, 0, 0],
  ja: [23, 15, 15, 0, 0, 20, 13, 13, 12, 8, 18, 5, 13, 8, 9, 7, 5, 6, 0, 0],
  ko: [23, 15, 15, 0, 0, 20, 13, 13, 12, 8, 18, 5, 13, 8, 9, 7, 5, 6, 0, 0],
};

const TOTALS: Record<InterfaceLocale, number> = {
  en: 472,
  pl: 472,
  ru: 233,
  hr: 229,
  it: 229,
  es: 229,
  "zh-CN": 229,
  de: 192,
  fr: 190,
  pt: 190,
  ja: 190,
  ko: 190,
};

// Texts added after the first tables: a user of any language meets them (the skip link, the
// navigation's name, an empty home, a refused drop, the task board read aloud, a service being
// connected), so every language has them.
const EVERYWHERE = [
  "common.skipToContent",
  "nav.label",
  "home.noConnections",
  "chat.dropPathNotUtf8",
  "chat.attachFailed",
  "chat.pickerFailed",
  "chat.voiceStartFailed",
  "tasks.dragInstructions",
  "tasks.pickedUp",
  "tasks.movedOver",
  "tasks.dropped",
  "tasks.dragCancelled",
  "onboarding.connectWaiting",
  "onboarding.connectDone",
  "onboarding.connectExpired",
  "onboarding.connectFailed",
  "mind.connectFailed",
];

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

// Every table as the app ships it, English's and each language's chunk.
const TRANSLATION_TABLES = Object.fromEntries(
  await Promise.all(INTERFACE_LOCALES.map(async (code) => [code, await loadBundledTable(code)] as const)),
) as Record<InterfaceLocale, TranslationTable>;

const english = TRANSLATION_TABLES.en;
const englishKeys = new Set(keysOf(english));

describe("the English master table", () => {
  it("has 472 keys in 20 sections, in order", () => {
    expect(Object.keys(english)).toEqual(SECTIONS);
    expect(englishKeys.size).toBe(472);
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

  it("has the texts that every language has", () => {
    expect(EVERYWHERE.filter((key) => !keys.includes(key))).toEqual([]);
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
