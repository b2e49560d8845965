// The four personal modules as the data management card sees them: where each keeps its data
// and how many items it holds.
import { HeartPulse, KanbanSquare, NotebookPen, Wallet, type LucideIcon } from "lucide-react";
import type { CountedNoun, TranslationKey } from "@/shell/i18n";
import { useFinanceStore } from "@/pages/finance/store";
import { useHealthStore } from "@/pages/health/store";
import { useNotesStore } from "@/pages/notes/store";
import { useTasksStore } from "@/pages/tasks/store";

export const ModuleStorageKeys = {
  notes: "ulmio:notes",
  tasks: "ulmio:tasks",
  health: "ulmio:health",
  finance: "ulmio:finance",
} as const;

export type ModuleKey = keyof typeof ModuleStorageKeys;

export const ModuleRows: ReadonlyArray<{ key: ModuleKey; label: TranslationKey; unit: CountedNoun; icon: LucideIcon }> = [
  { key: "notes", label: "nav.notes", unit: "note", icon: NotebookPen },
  { key: "tasks", label: "nav.tasks", unit: "task", icon: KanbanSquare },
  { key: "health", label: "nav.health", unit: "entry", icon: HeartPulse },
  { key: "finance", label: "nav.finance", unit: "transaction", icon: Wallet },
];

/** The item count of each module, from its store. */
export function useModuleCounts(): Record<ModuleKey, number> {
  return {
    notes: useNotesStore((s) => s.notes.length),
    tasks: useTasksStore((s) => s.tasks.length),
    health: useHealthStore((s) => s.entries.length),
    finance: useFinanceStore((s) => s.transactions.length),
  };
}
