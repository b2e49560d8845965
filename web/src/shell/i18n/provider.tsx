import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { i18nInstance, type TranslateFn } from "./instance";
import { detectInitialLocale, directionOf, resolveLocale, storeLocale, type TextDirection } from "./locales";

export type DateInput = Date | string | number;

export interface I18nContextValue {
  locale: string;
  direction: TextDirection;
  setLocale: (code: string) => void;
  t: TranslateFn;
  formatDate: (value: DateInput, options?: Intl.DateTimeFormatOptions) => string;
  formatNumber: (value: number | bigint, options?: Intl.NumberFormatOptions) => string;
  formatCurrency: (value: number | bigint, currency?: string) => string;
  formatRelativeTime: (value: number, unit: Intl.RelativeTimeFormatUnit) => string;
}

const I18nContext = createContext<I18nContextValue | null>(null);

function toDate(value: DateInput): Date {
  return value instanceof Date ? value : new Date(value);
}

export function I18nProvider({ children }: { children: ReactNode }) {
  const [locale, setLocaleState] = useState<string>(detectInitialLocale);
  const resolved = resolveLocale(locale);
  // The instance follows the provider's state; render reads it straight after.
  if (i18nInstance.language !== resolved) i18nInstance.changeLanguage(resolved);
  const direction = directionOf(locale);
  // A table coming in gives new texts: the value below changes with it.
  const tablesIn = useSyncExternalStore(i18nInstance.subscribe, i18nInstance.loadedCount);

  // The start's language may not be in yet; until it is, its texts are English's. The app's first
  // screens wait for it (see loadLanguage), so they never show that.
  useEffect(() => {
    void i18nInstance.load(resolved);
  }, [resolved]);

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("lang", locale);
    root.setAttribute("dir", direction);
  }, [locale, direction]);

  // A choice switches once its texts are in (English's when they could not be loaded), so no
  // screen shows a mix; the latest choice wins over one still loading.
  const latestChoice = useRef(0);
  const setLocale = useCallback((code: string) => {
    storeLocale(code);
    const choice = ++latestChoice.current;
    if (i18nInstance.isLoaded(code)) {
      setLocaleState(code);
      return;
    }
    void i18nInstance.load(code).then(() => {
      if (latestChoice.current === choice) setLocaleState(code);
    });
  }, []);

  const value = useMemo<I18nContextValue>(() => {
    const t: TranslateFn = (key, values) => i18nInstance.translate(resolved, key, values);
    return {
      locale,
      direction,
      setLocale,
      t,
      formatDate: (date, options) => new Intl.DateTimeFormat(resolved, options).format(toDate(date)),
      formatNumber: (number, options) => new Intl.NumberFormat(resolved, options).format(number),
      formatCurrency: (amount, currency = "USD") => new Intl.NumberFormat(resolved, { style: "currency", currency }).format(amount),
      formatRelativeTime: (amount, unit) => new Intl.RelativeTimeFormat(resolved, { numeric: "auto" }).format(amount, unit),
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- tablesIn is what makes the texts new
  }, [locale, resolved, direction, setLocale, tablesIn]);

  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nContextValue {
  const context = useContext(I18nContext);
  if (!context) throw new Error("useI18n must be used inside I18nProvider");
  return context;
}

/**
 * Resolves once the language's texts are in place (or could not be loaded, English standing in);
 * never rejects. A screen that must not show another language first waits for it.
 */
export function loadLanguage(code: string): Promise<unknown> {
  return i18nInstance.load(code);
}
