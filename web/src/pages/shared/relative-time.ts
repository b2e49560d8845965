import { formatDistanceToNow } from "date-fns";
import { pl } from "date-fns/locale/pl";

/** "3 minutes ago": Polish for the interface language "pl", English for every other. */
export function relativeTimeFrom(date: Date | string, interfaceLocale: string): string {
  const value = typeof date === "string" ? new Date(date) : date;
  if (Number.isNaN(value.getTime())) return "";
  return formatDistanceToNow(value, { addSuffix: true, locale: interfaceLocale === "pl" ? pl : undefined });
}
