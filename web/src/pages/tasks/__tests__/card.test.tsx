import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { TaskCardFace } from "../TaskCard";
import type { Task } from "../model";

const task: Task = {
  id: "t1",
  title: "Write the report",
  description: "",
  priority: "medium",
  columnId: "todo",
  tagIds: [],
  dueDate: null,
  completed: false,
  order: 0,
  createdAt: "2026-01-01T00:00:00.000Z",
  updatedAt: "2026-01-01T00:00:00.000Z",
};

describe("a task card", () => {
  it("opens from the keyboard through its title, named by what it shows", async () => {
    const onOpen = vi.fn();
    render(<TaskCardFace task={task} tags={[]} onOpen={onOpen} />);
    const user = userEvent.setup();
    // The checkbox comes first, then the title.
    await user.tab();
    await user.tab();
    const title = screen.getByRole("button", { name: "Write the report" });
    expect(document.activeElement).toBe(title);
    await user.keyboard("{Enter}");
    await user.keyboard(" ");
    expect(onOpen).toHaveBeenCalledTimes(2);
    expect(onOpen).toHaveBeenCalledWith("t1");
  });

  it("opens once on a click on the title, not again through the card", async () => {
    const onOpen = vi.fn();
    render(<TaskCardFace task={task} tags={[]} onOpen={onOpen} />);
    await userEvent.setup().click(screen.getByRole("button", { name: "Write the report" }));
    expect(onOpen).toHaveBeenCalledTimes(1);
  });
});
