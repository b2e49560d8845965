import { format } from "date-fns";

/** A random UUID version 4 in its 36-character form. */
export function newId(): string {
  return crypto.randomUUID();
}

/** Now as an ISO 8601 instant in UTC with milliseconds and a trailing "Z". */
export function nowIso(): string {
  return new Date().toISOString();
}

/** A local calendar day written "yyyy-MM-dd". */
export function dayKey(date: Date): string {
  return format(date, "yyyy-MM-dd");
}

/** The local midnight that starts the day of the date, as an ISO instant. */
export function localMidnightIso(date: Date): string {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).toISOString();
}

export function isString(value: unknown): value is string {
  return typeof value === "string";
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** The add/update/delete by id that every record list of the pages shares. */
export function hasId<T extends { id: string }>(list: readonly T[], id: string): boolean {
  return list.some((record) => record.id === id);
}

/** A new list with the record of `id` replaced by `change(record)`. */
export function updateById<T extends { id: string }>(list: readonly T[], id: string, change: (record: T) => T): T[] {
  return list.map((record) => (record.id === id ? change(record) : record));
}

/** A new list without the record of `id`. */
export function removeById<T extends { id: string }>(list: readonly T[], id: string): T[] {
  return list.filter((record) => record.id !== id);
}
