// The four personal modules as the data management card sees them: where each keeps its data
// and how many items it holds.
import type { TranslationKey } from "@/shell/i18n";

export const ModuleStorageKeys = {
  notes: "ulmio:notes",
  tasks: "ulmio:tasks",
  health: "ulmio:health",
  finance: "ulmio:finance",
} as const;

export type ModuleKey = keyof typeof ModuleStorageKeys;

export const ModuleRows: ReadonlyArray<{ key: ModuleKey; label: TranslationKey; unit: string; items: string }> = [
  { key: "notes", label: "nav.notes", unit: "notes", items: "notes" },
  { key: "tasks", label: "nav.tasks", unit: "tasks", items: "tasks" },
  { key: "health", label: "nav.health", unit: "entries", items: "entries" },
  { key: "finance", label: "nav.finance", unit: "transactions", items: "transactions" },
];

/**
 * The number of items a module keeps, read from its stored record ({"state": {...}}): the
 * length of the module's item list, 0 when there is none or the record does not read.
 */
export function storedItemCount(key: ModuleKey): number {
  const row = ModuleRows.find((r) => r.key === key)!;
  try {
    const raw = localStorage.getItem(ModuleStorageKeys[key]);
    if (raw === null) return 0;
    const items = (JSON.parse(raw) as { state?: Record<string, unknown> })?.state?.[row.items];
    return Array.isArray(items) ? items.length : 0;
  } catch {
    return 0;
  }
}
