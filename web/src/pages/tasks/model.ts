export type TaskPriority = "low" | "medium" | "high" | "urgent";

export interface Task {
  id: string;
  title: string;
  description: string;
  priority: TaskPriority;
  columnId: string;
  tagIds: string[];
  /** The local midnight that starts the due day, as an ISO instant; null when none. */
  dueDate: string | null;
  completed: boolean;
  order: number;
  createdAt: string;
  updatedAt: string;
}

export interface TaskColumn {
  id: string;
  title: string;
  order: number;
}

export interface TaskTag {
  id: string;
  name: string;
  color: string;
}

export const DefaultTaskColumns: readonly TaskColumn[] = [
  { id: "todo", title: "To Do", order: 0 },
  { id: "in-progress", title: "In Progress", order: 1 },
  { id: "done", title: "Done", order: 2 },
];

export const DefaultTaskTags: readonly TaskTag[] = [
  { id: "personal", name: "Personal", color: "#60a5fa" },
  { id: "work", name: "Work", color: "#f59e0b" },
  { id: "health", name: "Health", color: "#34d399" },
  { id: "learning", name: "Learning", color: "#a78bfa" },
  { id: "finance", name: "Finance", color: "#fb923c" },
];

export const TaskPriorities: Record<TaskPriority, { label: string; className: string }> = {
  low: { label: "Low", className: "text-muted-foreground bg-muted-foreground" },
  medium: { label: "Medium", className: "text-blue-500 bg-blue-500" },
  high: { label: "High", className: "text-amber-500 bg-amber-500" },
  urgent: { label: "Urgent", className: "text-red-500 bg-red-500" },
};

export const TASK_PRIORITY_KEYS = Object.keys(TaskPriorities) as TaskPriority[];
