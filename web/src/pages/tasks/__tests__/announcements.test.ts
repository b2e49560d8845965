import { describe, expect, it } from "vitest";
import { i18nInstance } from "@/shell/i18n";
import type { Task } from "../model";
import { DefaultTaskColumns } from "../model";
import { taskAnnouncements } from "../announcements";

const task = (id: string, title: string, columnId: string): Task => ({
  id,
  title,
  columnId,
  description: "",
  priority: "medium",
  tagIds: [],
  dueDate: null,
  completed: false,
  order: 0,
  createdAt: "",
  updatedAt: "",
});

describe("drag announcements", () => {
  const tasks = [task("34c50a68-aaaa", "Buy milk", "todo"), task("9f1e-bbbb", "Write report", "in-progress")];
  const { announcements } = taskAnnouncements(
    (key, values) => i18nInstance.translate("en", key, values),
    () => ({ tasks, columns: DefaultTaskColumns }),
  );
  const active = { id: "34c50a68-aaaa" } as never;

  it.each([
    ["picking up", () => announcements.onDragStart({ active }), "Picked up task Buy milk."],
    ["over a column", () => announcements.onDragOver({ active, over: { id: "done" } } as never), "Task Buy milk is over Done."],
    [
      "over another task names that task's column",
      () => announcements.onDragOver({ active, over: { id: "9f1e-bbbb" } } as never),
      "Task Buy milk is over In Progress.",
    ],
    ["dropped", () => announcements.onDragEnd({ active, over: { id: "done" } } as never), "Task Buy milk was dropped in Done."],
    ["dropped nowhere", () => announcements.onDragEnd({ active, over: null }), "Moving task Buy milk was cancelled."],
    ["cancelled", () => announcements.onDragCancel({ active, over: null }), "Moving task Buy milk was cancelled."],
  ])("%s", (_name, say, expected) => {
    const text = say();
    expect(text).toBe(expected);
    expect(text).not.toMatch(/34c50a68|9f1e/);
  });
});
