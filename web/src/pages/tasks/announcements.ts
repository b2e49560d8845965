// What a screen reader hears while a task is dragged: the task's title and the column's name,
// never the ids the board uses inside.
import type { Announcements, ScreenReaderInstructions } from "@dnd-kit/core";
import type { TranslateFn } from "@/shell/i18n";
import type { Task, TaskColumn } from "./model";

type UniqueId = string | number;

/** The column a drop target stands for: the column itself, or the column of the task it is over. */
export function columnOfTarget(id: UniqueId, tasks: readonly Task[], columns: readonly TaskColumn[]): TaskColumn | undefined {
  const key = String(id);
  const column = columns.find((candidate) => candidate.id === key);
  if (column) return column;
  const task = tasks.find((candidate) => candidate.id === key);
  return task ? columns.find((candidate) => candidate.id === task.columnId) : undefined;
}

export function taskAnnouncements(
  t: TranslateFn,
  board: () => { tasks: readonly Task[]; columns: readonly TaskColumn[] },
): { announcements: Announcements; screenReaderInstructions: ScreenReaderInstructions } {
  const titleOf = (id: UniqueId) => board().tasks.find((task) => task.id === String(id))?.title ?? "";
  const columnName = (id: UniqueId) => {
    const { tasks, columns } = board();
    return columnOfTarget(id, tasks, columns)?.title ?? "";
  };
  return {
    screenReaderInstructions: { draggable: t("tasks.dragInstructions") },
    announcements: {
      onDragStart: ({ active }) => t("tasks.pickedUp", { task: titleOf(active.id) }),
      onDragOver: ({ active, over }) =>
        over ? t("tasks.movedOver", { task: titleOf(active.id), column: columnName(over.id) }) : undefined,
      onDragEnd: ({ active, over }) =>
        over
          ? t("tasks.dropped", { task: titleOf(active.id), column: columnName(over.id) })
          : t("tasks.dragCancelled", { task: titleOf(active.id) }),
      onDragCancel: ({ active }) => t("tasks.dragCancelled", { task: titleOf(active.id) }),
    },
  };
}
