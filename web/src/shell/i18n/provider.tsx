import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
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

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("lang", locale);
    root.setAttribute("dir", direction);
  }, [locale, direction]);

  const setLocale = useCallback((code: string) => {
    setLocaleState(code);
    storeLocale(code);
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
  }, [locale, resolved, direction, setLocale]);

  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nContextValue {
  const context = useContext(I18nContext);
  if (!context) throw new Error("useI18n must be used inside I18nProvider");
  return context;
}
