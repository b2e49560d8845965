export { I18nProvider, loadLanguage, useI18n, type I18nContextValue, type DateInput } from "./provider";
export { i18nInstance, interpolate, loadBundledTable, type TranslateFn, type TranslationValues } from "./instance";
export {
  INTERFACE_LOCALES,
  LOCALE_OPTIONS,
  LOCALE_STORAGE_KEY,
  RTL_LANGUAGES,
  detectInitialLocale,
  directionOf,
  resolveLocale,
  type InterfaceLocale,
  type LocaleOption,
  type TextDirection,
} from "./locales";
export type { TranslationKey, TranslationTable } from "./tables/types";
export { countedNoun, formatCount, type CountedNoun } from "./counted";
