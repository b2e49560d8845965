import { describe, expect, it } from "vitest";
import type { Task } from "../model";
import { columnTasks, dragEndStep, dragOverStep, isOverdue, moveTaskIn, nextOrder, reorderTaskIn, shiftOrders } from "../rules";

const NOW = "2026-12-16T10:00:00.000Z";

function task(id: string, columnId: string, order: number): Task {
  return {
    id,
    title: id,
    description: "",
    priority: "medium",
    columnId,
    tagIds: [],
    dueDate: null,
    completed: false,
    order,
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
  };
}

/** "column:id=order" for every task, in store order. */
const layout = (tasks: Task[]) => tasks.map((t) => `${t.columnId}:${t.id}=${t.order}`);

describe("moveTask", () => {
  const board = () => [task("a", "todo", 0), task("b", "todo", 1), task("c", "todo", 2), task("x", "done", 0), task("y", "done", 2)];

  it.each([
    {
      name: "to another column closes the gap behind and makes room from the target order",
      move: ["b", "done", 0] as const,
      expected: ["todo:a=0", "done:b=0", "todo:c=1", "done:x=1", "done:y=3"],
    },
    {
      name: "onto a column body after a deletion gap lands between, not last",
      move: ["a", "done", 2] as const,
      expected: ["done:a=2", "todo:b=0", "todo:c=1", "done:x=0", "done:y=3"],
    },
    {
      name: "to the end of a column shifts nothing there",
      move: ["c", "done", 3] as const,
      expected: ["todo:a=0", "todo:b=1", "done:c=3", "done:x=0", "done:y=2"],
    },
    {
      name: "within the same column only closes the gap above the old order",
      move: ["a", "todo", 2] as const,
      expected: ["todo:a=2", "todo:b=0", "todo:c=1", "done:x=0", "done:y=2"],
    },
    {
      name: "of an unknown id changes nothing",
      move: ["nope", "done", 0] as const,
      expected: ["todo:a=0", "todo:b=1", "todo:c=2", "done:x=0", "done:y=2"],
    },
  ])("$name", ({ move, expected }) => {
    const moved = moveTaskIn(board(), move[0], move[1], move[2], NOW);
    expect(layout(moved)).toEqual(expected);
  });

  it("stamps only the moved task", () => {
    const moved = moveTaskIn(board(), "b", "done", 0, NOW);
    expect(moved.filter((t) => t.updatedAt === NOW).map((t) => t.id)).toEqual(["b"]);
  });
});

describe("reorderTask", () => {
  const column = () => [task("a", "todo", 0), task("b", "todo", 1), task("c", "todo", 2), task("d", "todo", 3), task("x", "done", 1)];

  it.each([
    {
      name: "down shifts the ones passed up by one",
      id: "a",
      to: 2,
      expected: ["todo:a=2", "todo:b=0", "todo:c=1", "todo:d=3", "done:x=1"],
    },
    {
      name: "up shifts the ones passed down by one",
      id: "d",
      to: 1,
      expected: ["todo:a=0", "todo:b=2", "todo:c=3", "todo:d=1", "done:x=1"],
    },
    { name: "to its own order changes nothing", id: "b", to: 1, expected: ["todo:a=0", "todo:b=1", "todo:c=2", "todo:d=3", "done:x=1"] },
    { name: "of an unknown id changes nothing", id: "zz", to: 0, expected: ["todo:a=0", "todo:b=1", "todo:c=2", "todo:d=3", "done:x=1"] },
  ])("$name", ({ id, to, expected }) => {
    const reordered = reorderTaskIn(column(), id, to);
    expect(layout(reordered)).toEqual(expected);
    expect(reordered.every((t) => t.updatedAt === "2026-01-01T00:00:00.000Z")).toBe(true);
  });

  it("applies the same shift rule to columns", () => {
    const columns = [
      { id: "todo", title: "To Do", order: 0 },
      { id: "doing", title: "Doing", order: 1 },
      { id: "done", title: "Done", order: 2 },
    ];
    expect(shiftOrders(columns, "done", 0).map((c) => `${c.id}=${c.order}`)).toEqual(["todo=1", "doing=2", "done=0"]);
  });
});

describe("orders", () => {
  it.each([
    { orders: [], expected: 0 },
    { orders: [0, 1], expected: 2 },
    { orders: [0, 5], expected: 6 },
  ])("a new task after $orders gets $expected", ({ orders, expected }) => {
    expect(nextOrder(orders.map((order) => ({ order })))).toBe(expected);
  });

  it("shows ties in creation order", () => {
    const tasks = [task("first", "done", 1), task("other", "todo", 0), task("second", "done", 1), task("zero", "done", 0)];
    expect(columnTasks(tasks, "done").map((t) => t.id)).toEqual(["zero", "first", "second"]);
  });
});

describe("overdue", () => {
  const now = new Date(2026, 11, 16, 15, 30);
  it.each([
    { name: "due today at midnight", due: new Date(2026, 11, 16).toISOString(), overdue: false },
    { name: "due yesterday", due: new Date(2026, 11, 15).toISOString(), overdue: true },
    { name: "due last year", due: new Date(2025, 11, 31).toISOString(), overdue: true },
    { name: "due tomorrow", due: new Date(2026, 11, 17).toISOString(), overdue: false },
    { name: "without a due date", due: null, overdue: false },
    { name: "with an unreadable due date", due: "soon", overdue: false },
  ])("a task $name is overdue: $overdue", ({ due, overdue }) => {
    expect(isOverdue(due, now)).toBe(overdue);
  });
});

describe("dragging", () => {
  const tasks = [task("a", "todo", 0), task("b", "todo", 1), task("x", "done", 0), task("y", "done", 2)];
  const active = tasks[0];

  it.each([
    { over: "column-done", step: { kind: "move", toColumnId: "done", toOrder: 2 } },
    { over: "column-todo", step: { kind: "none" } },
    { over: "y", step: { kind: "move", toColumnId: "done", toOrder: 2 } },
    { over: "b", step: { kind: "none" } },
    { over: "a", step: { kind: "none" } },
    { over: null, step: { kind: "none" } },
  ])("while over $over: $step.kind", ({ over, step }) => {
    expect(dragOverStep({ active, overId: over, tasks })).toEqual(step);
  });

  it.each([
    { over: "b", step: { kind: "reorder", newOrder: 1 } },
    { over: "x", step: { kind: "none" } },
    { over: "column-todo", step: { kind: "none" } },
    { over: "a", step: { kind: "none" } },
    { over: null, step: { kind: "none" } },
  ])("ending over $over: $step.kind", ({ over, step }) => {
    expect(dragEndStep({ active, overId: over, tasks })).toEqual(step);
  });
});
