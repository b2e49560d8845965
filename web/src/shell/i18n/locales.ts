export const INTERFACE_LOCALES = ["en", "pl", "ru", "hr", "it", "es", "zh-CN", "de", "fr", "pt", "ja", "ko"] as const;

export type InterfaceLocale = (typeof INTERFACE_LOCALES)[number];

export interface LocaleOption {
  code: InterfaceLocale;
  nativeName: string;
  translationKey: string;
}

export const LOCALE_OPTIONS: readonly LocaleOption[] = [
  { code: "en", nativeName: "English", translationKey: "locale.english" },
  { code: "pl", nativeName: "Polski", translationKey: "locale.polish" },
  { code: "ru", nativeName: "Русский", translationKey: "locale.russian" },
  { code: "hr", nativeName: "Hrvatski", translationKey: "locale.croatian" },
  { code: "it", nativeName: "Italiano", translationKey: "locale.italian" },
  { code: "es", nativeName: "Español", translationKey: "locale.spanish" },
  { code: "zh-CN", nativeName: "简体中文", translationKey: "locale.chineseSimplified" },
  { code: "de", nativeName: "Deutsch", translationKey: "locale.german" },
  { code: "fr", nativeName: "Français", translationKey: "locale.french" },
  { code: "pt", nativeName: "Português", translationKey: "locale.portuguese" },
  { code: "ja", nativeName: "日本語", translationKey: "locale.japanese" },
  { code: "ko", nativeName: "한국어", translationKey: "locale.korean" },
];

/** Primary language subtags written right to left. */
export const RTL_LANGUAGES: ReadonlySet<string> = new Set(["ar", "fa", "he", "ur"]);

export const LOCALE_STORAGE_KEY = "ulmio:interface-locale";

export type TextDirection = "ltr" | "rtl";

function primarySubtag(code: string): string {
  return code.split("-")[0].toLowerCase();
}

/** Maps any language tag onto the closest interface language, English when nothing fits. */
export function resolveLocale(code: string | null | undefined): InterfaceLocale {
  if (!code) return "en";
  const lower = code.toLowerCase();
  const exact = INTERFACE_LOCALES.find((locale) => locale.toLowerCase() === lower);
  if (exact) return exact;
  const primary = primarySubtag(code);
  return INTERFACE_LOCALES.find((locale) => primarySubtag(locale) === primary) ?? "en";
}

export function directionOf(code: string): TextDirection {
  return RTL_LANGUAGES.has(primarySubtag(code)) ? "rtl" : "ltr";
}

function readStoredLocale(): string | null {
  try {
    return window.localStorage.getItem(LOCALE_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** The stored choice if there is one, else the web view's preferred language. */
export function detectInitialLocale(): InterfaceLocale {
  const stored = readStoredLocale();
  if (stored) return resolveLocale(stored);
  const preferred = navigator.languages?.[0] ?? navigator.language;
  return resolveLocale(preferred);
}

export function storeLocale(code: string): void {
  try {
    window.localStorage.setItem(LOCALE_STORAGE_KEY, code);
  } catch {
    // A full or blocked storage only costs the choice on the next start.
  }
}
