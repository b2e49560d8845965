import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

/** Each case loads the stores afresh, as a restart of the page would. */
async function load() {
  vi.resetModules();
  const notes = await import("../notes/store");
  const tasks = await import("../tasks/store");
  const health = await import("../health/store");
  const finance = await import("../finance/store");
  const notify = await import("../shared/notify");
  const { flushPersistedWrites: flush } = await import("../shared/persisted-store");
  return { notes, tasks, health, finance, notify, flush };
}

const envelope = (state: unknown, version = 0) => JSON.stringify({ state, version });

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

// Each case loads the stores' modules afresh, which a busy machine may take a while to do.
describe("persisted stores", { timeout: 60_000 }, () => {
  it("write the whole envelope after a change and read it back after a restart", async () => {
    const first = await load();
    const note = first.notes.useNotesStore.getState().createNote();
    first.notes.useNotesStore.getState().updateNote(note.id, { title: "Groceries" });
    first.flush();
    const stored = JSON.parse(localStorage.getItem("ulmio:notes")!);
    expect(stored.version).toBe(0);
    expect(stored.state.notes[0]).toMatchObject({ id: note.id, title: "Groceries", content: "" });
    expect(Object.keys(stored.state)).toEqual(["notes"]);

    const second = await load();
    expect(second.notes.useNotesStore.getState().getNote(note.id)?.title).toBe("Groceries");
  });

  it("start from the defaults when the key is gone", async () => {
    const { tasks, health, finance } = await load();
    expect(tasks.useTasksStore.getState().columns.map((c) => c.id)).toEqual(["todo", "in-progress", "done"]);
    expect(health.useHealthStore.getState().goals).toHaveLength(5);
    expect(finance.useFinanceStore.getState().categories).toHaveLength(12);
  });

  it("let a stored empty column list replace the defaults and keep defaults for missing fields", async () => {
    localStorage.setItem("ulmio:tasks", envelope({ columns: [] }));
    const { tasks } = await load();
    expect(tasks.useTasksStore.getState().columns).toEqual([]);
    expect(tasks.useTasksStore.getState().tags).toHaveLength(5);
    expect(localStorage.getItem("ulmio:tasks:damaged")).toBeNull();
  });

  describe("given a damaged record", () => {
    it.each([
      { name: "text that is not JSON", text: "{not json" },
      { name: "another version", text: envelope({ notes: [] }, 3) },
      { name: "a state that is not an object", text: JSON.stringify({ state: [1, 2], version: 0 }) },
      { name: "notes that are not a list", text: envelope({ notes: "lots" }) },
    ])("with $name, loads empty and keeps the text aside before the next save", async ({ text }) => {
      localStorage.setItem("ulmio:notes", text);
      const { notes, flush } = await load();
      expect(notes.useNotesStore.getState().notes).toEqual([]);
      notes.useNotesStore.getState().createNote();
      flush();
      expect(localStorage.getItem("ulmio:notes:damaged")).toBe(text);
      expect(JSON.parse(localStorage.getItem("ulmio:notes")!).state.notes).toHaveLength(1);
    });

    it("keeps the good items, drops the bad ones and keeps the whole text aside", async () => {
      const good = {
        id: "t1",
        amount: 5,
        type: "expense",
        categoryId: "food",
        description: "",
        date: "2026-12-01T00:00:00.000Z",
        createdAt: "x",
        updatedAt: "x",
      };
      const text = envelope({ transactions: [good, { id: "t2", amount: "five" }, null] });
      localStorage.setItem("ulmio:finance", text);
      const { finance } = await load();
      expect(finance.useFinanceStore.getState().transactions.map((t) => t.id)).toEqual(["t1"]);
      expect(localStorage.getItem("ulmio:finance:damaged")).toBe(text);
    });

    it("never shows a task whose fields are of the wrong kind", async () => {
      localStorage.setItem("ulmio:tasks", envelope({ tasks: [{ id: "a", title: 5 }], columns: [{ id: "todo", title: "T", order: 0 }] }));
      const { tasks } = await load();
      expect(tasks.useTasksStore.getState().tasks).toEqual([]);
      expect(tasks.useTasksStore.getState().columns).toHaveLength(1);
    });
  });

  describe("when the storage is full", () => {
    it("keeps the change on screen, tells the user once, and saves it with the next change that fits", async () => {
      const { notes, notify, flush } = await load();
      const toasts: unknown[] = [];
      notify.connectPageToaster((toast) => toasts.push(toast));
      const original = Storage.prototype.setItem;
      const full = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
        throw new DOMException("quota", "QuotaExceededError");
      });
      const note = notes.useNotesStore.getState().createNote();
      notes.useNotesStore.getState().updateNote(note.id, { title: "Big" });
      flush();
      expect(notes.useNotesStore.getState().getNote(note.id)?.title).toBe("Big");
      expect(toasts).toEqual([expect.objectContaining({ kind: "error", title: "Storage is full — your last change is not saved yet" })]);
      expect(localStorage.getItem("ulmio:notes")).toBeNull();

      full.mockImplementation(original);
      notes.useNotesStore.getState().updateNote(note.id, { title: "Big!" });
      flush();
      expect(JSON.parse(localStorage.getItem("ulmio:notes")!).state.notes[0].title).toBe("Big!");
    });
  });
  it("write a burst of changes once, with the last state", async () => {
    const { notes, flush } = await load();
    const writes = vi.spyOn(Storage.prototype, "setItem");
    const note = notes.useNotesStore.getState().createNote();
    notes.useNotesStore.getState().updateNote(note.id, { title: "a" });
    notes.useNotesStore.getState().updateNote(note.id, { title: "ab" });
    expect(writes).not.toHaveBeenCalled();
    flush();
    expect(writes).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem("ulmio:notes")!).state.notes[0].title).toBe("ab");
  });
});

describe("store operations", { timeout: 60_000 }, () => {
  it("health: today's entry is made once and a save merges metrics", async () => {
    const { health } = await load();
    const store = health.useHealthStore;
    const today = store.getState().getTodayEntry();
    expect(store.getState().getTodayEntry().id).toBe(today.id);
    store.getState().updateEntry(today.id, { steps: 500 });
    store.getState().updateEntry(today.id, { sleep: 7.5 });
    expect(store.getState().getEntryByDate(today.date)?.metrics).toEqual({ steps: 500, sleep: 7.5 });
    expect(store.getState().entries).toHaveLength(1);
  });

  it("tasks: deleting a column deletes its tasks, deleting a tag clears it from tasks without a new stamp", async () => {
    const { tasks } = await load();
    const store = tasks.useTasksStore;
    const kept = store.getState().createTask("todo", "kept");
    store.getState().createTask("done", "gone");
    store.getState().updateTask(kept.id, { tagIds: ["work", "health"] });
    const stamp = store.getState().getTask(kept.id)!.updatedAt;
    store.getState().deleteColumn("done");
    store.getState().deleteTag("work");
    expect(store.getState().tasks.map((t) => t.title)).toEqual(["kept"]);
    expect(store.getState().getTask(kept.id)).toMatchObject({ tagIds: ["health"], updatedAt: stamp });
  });

  it("tasks: the first task of an empty column gets 0, later ones the highest plus one after gaps", async () => {
    const { tasks } = await load();
    const store = tasks.useTasksStore;
    const a = store.getState().createTask("todo");
    const b = store.getState().createTask("todo");
    store.getState().createTask("todo");
    store.getState().deleteTask(b.id);
    expect([a.order, store.getState().createTask("todo").order]).toEqual([0, 3]);
  });

  it("finance: a budget is set or appended", async () => {
    const { finance } = await load();
    const store = finance.useFinanceStore;
    store.getState().updateBudget("food", 100);
    store.getState().updateBudget("food", 150);
    store.getState().updateBudget("bills", 80);
    expect(store.getState().budgets).toEqual([
      { categoryId: "food", limit: 150 },
      { categoryId: "bills", limit: 80 },
    ]);
  });
});
