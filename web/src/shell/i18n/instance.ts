import { resolveLocale, type InterfaceLocale } from "./locales";
import { en } from "./tables/en";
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

export type TableLoader = (locale: InterfaceLocale) => Promise<TranslationTable>;

// English stands in for every missing text, so it ships with the entry; each other language is a
// chunk of its own, fetched only when it is chosen.
const OTHER_TABLES: Readonly<Record<Exclude<InterfaceLocale, "en">, () => Promise<TranslationTable>>> = {
  pl: () => import("./tables/pl").then((m) => m.pl),
  ru: () => import("./tables/ru").then((m) => m.ru),
  hr: () => import("./tables/hr").then((m) => m.hr),
  it: () => import("./tables/it").then((m) => m.it),
  es: () => import("./tables/es").then((m) => m.es),
  "zh-CN": () => import("./tables/zh-CN").then((m) => m.zhCN),
  de: () => import("./tables/de").then((m) => m.de),
  fr: () => import("./tables/fr").then((m) => m.fr),
  pt: () => import("./tables/pt").then((m) => m.pt),
  ja: () => import("./tables/ja").then((m) => m.ja),
  ko: () => import("./tables/ko").then((m) => m.ko),
};

/** A language's table as the app ships it. */
export const loadBundledTable: TableLoader = (locale) => (locale === "en" ? Promise.resolve(en) : OTHER_TABLES[locale]());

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
 * The translation instance. English is in place from the start; another language's table is
 * loaded on request (`load`), and until it is in, or when it could not be loaded, its texts are
 * English's. It tracks one resolved language at a time.
 */
export class TranslationInstance {
  private readonly flat = new Map<InterfaceLocale, FlatTable>([["en", flatten(en)]]);
  private readonly loading = new Map<InterfaceLocale, Promise<void>>();
  private readonly pluralRules = new Map<InterfaceLocale, Intl.PluralRules>();
  private readonly listeners = new Set<() => void>();
  private tablesIn = 1;
  language: InterfaceLocale = "en";

  constructor(private readonly loadTable: TableLoader = loadBundledTable) {}

  changeLanguage(code: string): InterfaceLocale {
    this.language = resolveLocale(code);
    return this.language;
  }

  /** Whether the language's texts are in place (English always is). */
  isLoaded(code: string): boolean {
    return this.flat.has(resolveLocale(code));
  }

  /**
   * Resolves with the language once its table is in place, or once its load failed: then its
   * texts stay English's, and a later call tries again. Never rejects.
   */
  load(code: string): Promise<InterfaceLocale> {
    const locale = resolveLocale(code);
    if (this.flat.has(locale)) return Promise.resolve(locale);
    let pending = this.loading.get(locale);
    if (!pending) {
      pending = this.loadTable(locale).then(
        (table) => {
          this.loading.delete(locale);
          this.flat.set(locale, flatten(table));
          this.tablesIn += 1;
          this.listeners.forEach((listener) => listener());
        },
        (error: unknown) => {
          this.loading.delete(locale);
          console.warn(`[i18n] Loading the ${locale} texts failed; English stands in`, error);
        },
      );
      this.loading.set(locale, pending);
    }
    return pending.then(() => locale);
  }

  /** Tells `listener` each time a table comes in; returns the unsubscribe. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  /** How many tables are in: changes each time one comes in. */
  loadedCount = (): number => this.tablesIn;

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

export const i18nInstance = new TranslationInstance();
