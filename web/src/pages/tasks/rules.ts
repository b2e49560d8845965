import type { Task, TaskColumn } from "./model";

/** The order a new task of the column gets: one past the highest, or 0 in an empty column. */
export function nextOrder(items: readonly { order: number }[]): number {
  if (items.length === 0) return 0;
  return Math.max(...items.map((item) => item.order)) + 1;
}

/**
 * Moves a task to a column at an order: the old column closes the gap behind it, and another column
 * makes room from that order on. An unknown id changes nothing.
 */
export function moveTaskIn(tasks: readonly Task[], id: string, toColumnId: string, toOrder: number, now: string): Task[] {
  const moving = tasks.find((task) => task.id === id);
  if (!moving) return tasks as Task[];
  const fromColumnId = moving.columnId;
  const fromOrder = moving.order;
  return tasks.map((task) => {
    if (task.id === id) return { ...task, columnId: toColumnId, order: toOrder, updatedAt: now };
    let order = task.order;
    if (task.columnId === fromColumnId && order > fromOrder) order -= 1;
    if (fromColumnId !== toColumnId && task.columnId === toColumnId && order >= toOrder) order += 1;
    return order === task.order ? task : { ...task, order };
  });
}

/** The shift rule of a reorder within one group: the items between the old and the new place move by one. */
export function shiftOrders<T extends { id: string; order: number }>(
  items: readonly T[],
  id: string,
  newOrder: number,
  sameGroup: (item: T) => boolean = () => true,
): T[] {
  const moving = items.find((item) => item.id === id);
  if (!moving) return items as T[];
  const oldOrder = moving.order;
  return items.map((item) => {
    if (item.id === id) return { ...item, order: newOrder };
    if (!sameGroup(item)) return item;
    if (newOrder > oldOrder && item.order > oldOrder && item.order <= newOrder) return { ...item, order: item.order - 1 };
    if (newOrder < oldOrder && item.order >= newOrder && item.order < oldOrder) return { ...item, order: item.order + 1 };
    return item;
  });
}

export function reorderTaskIn(tasks: readonly Task[], id: string, newOrder: number): Task[] {
  const moving = tasks.find((task) => task.id === id);
  if (!moving) return tasks as Task[];
  return shiftOrders(tasks, id, newOrder, (task) => task.columnId === moving.columnId);
}

export function reorderColumnIn(columns: readonly TaskColumn[], id: string, newOrder: number): TaskColumn[] {
  return shiftOrders(columns, id, newOrder);
}

/** A column's tasks by order; equal orders keep creation order. */
export function columnTasks(tasks: readonly Task[], columnId: string): Task[] {
  return tasks
    .map((task, index) => ({ task, index }))
    .filter((entry) => entry.task.columnId === columnId)
    .sort((a, b) => a.task.order - b.task.order || a.index - b.index)
    .map((entry) => entry.task);
}

export function sortColumns(columns: readonly TaskColumn[]): TaskColumn[] {
  return columns
    .map((column, index) => ({ column, index }))
    .sort((a, b) => a.column.order - b.column.order || a.index - b.index)
    .map((entry) => entry.column);
}

/** Overdue means the due day lies before today, in local time. */
export function isOverdue(dueDate: string | null, now: Date = new Date()): boolean {
  if (!dueDate) return false;
  const due = new Date(dueDate);
  if (Number.isNaN(due.getTime())) return false;
  const startOfToday = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const startOfDueDay = new Date(due.getFullYear(), due.getMonth(), due.getDate());
  return startOfDueDay < startOfToday;
}

export interface DragTargets {
  /** The task being dragged, as the store holds it now. */
  active: Task;
  /** A drop target's id: a task's id, or "column-" and a column's id. */
  overId: string | null;
  tasks: readonly Task[];
}

export const COLUMN_TARGET_PREFIX = "column-";

export type DragStep = { kind: "move"; toColumnId: string; toOrder: number } | { kind: "reorder"; newOrder: number } | { kind: "none" };

/** While a card is dragged: the move that a new target asks for. */
export function dragOverStep({ active, overId, tasks }: DragTargets): DragStep {
  if (overId === null || overId === active.id) return { kind: "none" };
  if (overId.startsWith(COLUMN_TARGET_PREFIX)) {
    const columnId = overId.slice(COLUMN_TARGET_PREFIX.length);
    if (columnId === active.columnId) return { kind: "none" };
    return { kind: "move", toColumnId: columnId, toOrder: tasks.filter((task) => task.columnId === columnId).length };
  }
  const over = tasks.find((task) => task.id === overId);
  if (!over || over.columnId === active.columnId) return { kind: "none" };
  return { kind: "move", toColumnId: over.columnId, toOrder: over.order };
}

/** When the drag ends: a reorder onto another card of the same column, else nothing more. */
export function dragEndStep({ active, overId, tasks }: DragTargets): DragStep {
  if (overId === null || overId === active.id || overId.startsWith(COLUMN_TARGET_PREFIX)) return { kind: "none" };
  const over = tasks.find((task) => task.id === overId);
  if (!over || over.columnId !== active.columnId) return { kind: "none" };
  return { kind: "reorder", newOrder: over.order };
}
