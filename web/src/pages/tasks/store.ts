import { useMemo } from "react";
import { createPersistedStore, isRecord, mergeArray } from "../shared/persisted-store";
import { hasId, isFiniteNumber, isString, newId, nowIso, removeById, updateById } from "../shared/records";
import { DefaultTaskColumns, DefaultTaskTags, TaskPriorities, type Task, type TaskColumn, type TaskTag } from "./model";
import { columnTasks, moveTaskIn, nextOrder, reorderColumnIn, reorderTaskIn, sortColumns } from "./rules";

export const TASKS_STORAGE_KEY = "ulmio:tasks";

export type TaskPatch = Partial<Omit<Task, "id" | "createdAt" | "updatedAt">>;

export interface TasksState {
  tasks: Task[];
  columns: TaskColumn[];
  tags: TaskTag[];
  createTask: (columnId: string, title?: string) => Task;
  updateTask: (id: string, patch: TaskPatch) => void;
  deleteTask: (id: string) => void;
  getTask: (id: string) => Task | undefined;
  moveTask: (id: string, toColumnId: string, toOrder: number) => void;
  reorderTask: (id: string, newOrder: number) => void;
  toggleComplete: (id: string) => void;
  addColumn: (title: string) => TaskColumn;
  updateColumn: (id: string, title: string) => void;
  deleteColumn: (id: string) => void;
  reorderColumn: (id: string, newOrder: number) => void;
  addTag: (name: string, color: string) => TaskTag;
  updateTag: (id: string, patch: Partial<Omit<TaskTag, "id">>) => void;
  deleteTag: (id: string) => void;
}

function isTask(value: unknown): value is Task {
  return (
    isRecord(value) &&
    isString(value.id) &&
    isString(value.title) &&
    isString(value.description) &&
    isString(value.priority) &&
    value.priority in TaskPriorities &&
    isString(value.columnId) &&
    Array.isArray(value.tagIds) &&
    value.tagIds.every(isString) &&
    (value.dueDate === null || isString(value.dueDate)) &&
    typeof value.completed === "boolean" &&
    isFiniteNumber(value.order) &&
    isString(value.createdAt) &&
    isString(value.updatedAt)
  );
}

function isColumn(value: unknown): value is TaskColumn {
  return isRecord(value) && isString(value.id) && isString(value.title) && isFiniteNumber(value.order);
}

function isTag(value: unknown): value is TaskTag {
  return isRecord(value) && isString(value.id) && isString(value.name) && isString(value.color);
}

const initialTasks = () =>
  ({
    tasks: [],
    columns: DefaultTaskColumns.map((column) => ({ ...column })),
    tags: DefaultTaskTags.map((tag) => ({ ...tag })),
  }) as unknown as TasksState;

export const useTasksStore = createPersistedStore<TasksState, Pick<TasksState, "tasks" | "columns" | "tags">>(
  initialTasks,
  (set, get) => ({
    ...initialTasks(),
    createTask: (columnId, title = "") => {
      const now = nowIso();
      const task: Task = {
        id: newId(),
        title,
        description: "",
        priority: "medium",
        columnId,
        tagIds: [],
        dueDate: null,
        completed: false,
        order: nextOrder(get().tasks.filter((candidate) => candidate.columnId === columnId)),
        createdAt: now,
        updatedAt: now,
      };
      set((state) => ({ tasks: [...state.tasks, task] }));
      return task;
    },
    updateTask: (id, patch) => {
      if (!hasId(get().tasks, id)) return;
      const updatedAt = nowIso();
      set((state) => ({ tasks: updateById(state.tasks, id, (task) => ({ ...task, ...patch, updatedAt })) }));
    },
    deleteTask: (id) => set((state) => ({ tasks: removeById(state.tasks, id) })),
    getTask: (id) => get().tasks.find((task) => task.id === id),
    moveTask: (id, toColumnId, toOrder) => {
      if (!get().tasks.some((task) => task.id === id)) return;
      set((state) => ({ tasks: moveTaskIn(state.tasks, id, toColumnId, toOrder, nowIso()) }));
    },
    reorderTask: (id, newOrder) => {
      if (!get().tasks.some((task) => task.id === id)) return;
      set((state) => ({ tasks: reorderTaskIn(state.tasks, id, newOrder) }));
    },
    toggleComplete: (id) => {
      if (!hasId(get().tasks, id)) return;
      const updatedAt = nowIso();
      set((state) => ({ tasks: updateById(state.tasks, id, (task) => ({ ...task, completed: !task.completed, updatedAt })) }));
    },
    addColumn: (title) => {
      const column: TaskColumn = { id: newId(), title, order: nextOrder(get().columns) };
      set((state) => ({ columns: [...state.columns, column] }));
      return column;
    },
    updateColumn: (id, title) => {
      if (!hasId(get().columns, id)) return;
      set((state) => ({ columns: updateById(state.columns, id, (column) => ({ ...column, title })) }));
    },
    deleteColumn: (id) =>
      set((state) => ({
        columns: removeById(state.columns, id),
        tasks: state.tasks.filter((task) => task.columnId !== id),
      })),
    reorderColumn: (id, newOrder) => {
      if (!get().columns.some((column) => column.id === id)) return;
      set((state) => ({ columns: reorderColumnIn(state.columns, id, newOrder) }));
    },
    addTag: (name, color) => {
      const tag: TaskTag = { id: newId(), name, color };
      set((state) => ({ tags: [...state.tags, tag] }));
      return tag;
    },
    updateTag: (id, patch) => {
      if (!hasId(get().tags, id)) return;
      set((state) => ({ tags: updateById(state.tags, id, (tag) => ({ ...tag, ...patch, id })) }));
    },
    deleteTag: (id) =>
      set((state) => ({
        tags: removeById(state.tags, id),
        tasks: state.tasks.map((task) =>
          task.tagIds.includes(id) ? { ...task, tagIds: task.tagIds.filter((tagId) => tagId !== id) } : task,
        ),
      })),
  }),
  {
    key: TASKS_STORAGE_KEY,
    pick: ({ tasks, columns, tags }) => ({ tasks, columns, tags }),
    merge: (stored, initial) => {
      const tasks = mergeArray(stored, "tasks", initial.tasks, isTask);
      const columns = mergeArray(stored, "columns", initial.columns, isColumn);
      const tags = mergeArray(stored, "tags", initial.tags, isTag);
      return {
        state: { ...initial, tasks: tasks.value, columns: columns.value, tags: tags.value },
        damaged: tasks.damaged || columns.damaged || tags.damaged,
      };
    },
  },
);

export function useSortedColumns(): TaskColumn[] {
  const columns = useTasksStore((state) => state.columns);
  return useMemo(() => sortColumns(columns), [columns]);
}

export function useColumnTasks(columnId: string): Task[] {
  const tasks = useTasksStore((state) => state.tasks);
  return useMemo(() => columnTasks(tasks, columnId), [tasks, columnId]);
}
