import { resolveLocale, type InterfaceLocale } from "./locales";
import { en } from "./tables/en";
import { pl } from "./tables/pl";
import { ru } from "./tables/ru";
import { hr } from "./tables/hr";
import { it } from "./tables/it";
import { es } from "./tables/es";
import { zhCN } from "./tables/zh-CN";
import { de } from "./tables/de";
import { fr } from "./tables/fr";
import { pt } from "./tables/pt";
import { ja } from "./tables/ja";
import { ko } from "./tables/ko";
import type { TranslationTable } from "./tables/types";

export type TranslationValues = Record<string, unknown>;
export type TranslateFn = (key: string, values?: TranslationValues) => string;

type FlatTable = ReadonlyMap<string, string>;

function flatten(table: TranslationTable): FlatTable {
  const flat = new Map<string, string>();
  for (const [section, leaves] of Object.entries(table)) {
    for (const [leaf, text] of Object.entries(leaves ?? {})) {
      if (typeof text === "string") flat.set(`${section}.${leaf}`, text);
    }
  }
  return flat;
}

export const TRANSLATION_TABLES: Readonly<Record<InterfaceLocale, TranslationTable>> = {
  en,
  pl,
  ru,
  hr,
  it,
  es,
  "zh-CN": zhCN,
  de,
  fr,
  pt,
  ja,
  ko,
};

const PLACEHOLDER = /\{\{\s*([\w.]+)\s*\}\}/g;

/** Fills every {{name}} with its value as plain text; unknown names stay visible. */
export function interpolate(text: string, values?: TranslationValues): string {
  if (!values) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    // eslint-disable-next-line @typescript-eslint/no-base-to-string -- callers pass numbers and strings
    Object.prototype.hasOwnProperty.call(values, name) && values[name] != null ? String(values[name]) : whole,
  );
}

/**
 * The translation instance: every table is loaded synchronously at start-up, so the
 * first render already has its texts. It tracks one resolved language at a time.
 */
class TranslationInstance {
  private readonly flat = new Map<InterfaceLocale, FlatTable>();
  private readonly pluralRules = new Map<InterfaceLocale, Intl.PluralRules>();
  language: InterfaceLocale = "en";

  constructor(tables: Readonly<Record<InterfaceLocale, TranslationTable>>) {
    for (const [code, table] of Object.entries(tables) as [InterfaceLocale, TranslationTable][]) {
      this.flat.set(code, flatten(table));
    }
  }

  changeLanguage(code: string): InterfaceLocale {
    this.language = resolveLocale(code);
    return this.language;
  }

  /** The text of a key in one language, or undefined when that table lacks it. */
  private lookup(locale: InterfaceLocale, key: string, count: number | undefined): string | undefined {
    const table = this.flat.get(locale);
    if (!table) return undefined;
    if (count !== undefined) {
      const plural = table.get(`${key}_${this.pluralCategory(locale, count)}`);
      if (plural !== undefined) return plural;
    }
    return table.get(key);
  }

  pluralCategory(locale: InterfaceLocale, count: number): Intl.LDMLPluralRule {
    let rules = this.pluralRules.get(locale);
    if (!rules) {
      rules = new Intl.PluralRules(locale);
      this.pluralRules.set(locale, rules);
    }
    return rules.select(count);
  }

  translate(locale: InterfaceLocale, key: string, values?: TranslationValues): string {
    const count = typeof values?.count === "number" ? values.count : undefined;
    const text = this.lookup(locale, key, count) ?? this.lookup("en", key, count) ?? key;
    return interpolate(text, values);
  }

  t: TranslateFn = (key, values) => this.translate(this.language, key, values);

  has(locale: InterfaceLocale, key: string): boolean {
    return this.flat.get(locale)?.has(key) ?? false;
  }
}

export const i18nInstance = new TranslationInstance(TRANSLATION_TABLES);
export type { TranslationInstance };
