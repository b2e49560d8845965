import { describe, expect, it, vi } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Button } from "../button";
import { Badge } from "../badge";
import { Alert, AlertDescription, AlertTitle } from "../alert";
import { Card, CardAction, CardHeader, CardTitle } from "../card";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle, DialogTrigger } from "../dialog";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../dropdown-menu";
import { Switch } from "../switch";
import { Textarea } from "../textarea";
import { ToggleGroup, ToggleGroupItem } from "../toggle-group";
import { Calendar } from "../calendar";
import { Progress } from "../progress";

describe("Button", () => {
  it("marks its slot, variant and size, defaulting both", () => {
    render(
      <>
        <Button>Save</Button>
        <Button variant="destructive" size="sm">
          Delete
        </Button>
      </>,
    );
    const save = screen.getByRole("button", { name: "Save" });
    expect(save).toHaveAttribute("data-slot", "button");
    expect(save).toHaveAttribute("data-variant", "default");
    expect(save).toHaveAttribute("data-size", "default");
    const remove = screen.getByRole("button", { name: "Delete" });
    expect(remove).toHaveAttribute("data-variant", "destructive");
    expect(remove).toHaveAttribute("data-size", "sm");
  });

  it("given as child around a link, renders the link with the button's look and no button", () => {
    render(
      <Button asChild variant="outline">
        <a href="/notes">Notes</a>
      </Button>,
    );
    const link = screen.getByRole("link", { name: "Notes" });
    expect(link).toHaveAttribute("data-slot", "button");
    expect(link).toHaveAttribute("data-variant", "outline");
    expect(link.className).toContain("rounded-4xl");
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });

  it("lets a caller's padding replace its own", () => {
    render(<Button className="px-6">Wide</Button>);
    const classes = screen.getByRole("button", { name: "Wide" }).className.split(" ");
    expect(classes).toContain("px-6");
    expect(classes).not.toContain("px-3");
  });
});

describe("display parts", () => {
  it("badge and alert carry their variants; an alert is announced", () => {
    render(
      <>
        <Badge variant="secondary">Beta</Badge>
        <Alert variant="destructive">
          <AlertTitle>Failed to initialize</AlertTitle>
          <AlertDescription>Check your connection.</AlertDescription>
        </Alert>
      </>,
    );
    expect(screen.getByText("Beta")).toHaveAttribute("data-variant", "secondary");
    const alert = screen.getByRole("alert");
    expect(alert).toHaveAttribute("data-slot", "alert");
    expect(alert).toHaveAttribute("data-variant", "destructive");
    expect(within(alert).getByText("Check your connection.")).toHaveAttribute("data-slot", "alert-description");
  });

  it("a card header with an action gains a second column", () => {
    render(
      <Card size="sm">
        <CardHeader>
          <CardTitle>Balance</CardTitle>
          <CardAction>
            <Button size="icon" aria-label="More" />
          </CardAction>
        </CardHeader>
      </Card>,
    );
    const header = screen.getByText("Balance").parentElement!;
    expect(header).toHaveAttribute("data-slot", "card-header");
    expect(header.className).toContain("has-data-[slot=card-action]:grid-cols-[1fr_auto]");
    expect(header.closest("[data-slot=card]")).toHaveAttribute("data-size", "sm");
  });

  it("progress moves its fill in from the left by the missing share", () => {
    render(<Progress value={30} aria-label="Upload" />);
    const bar = screen.getByRole("progressbar", { name: "Upload" });
    expect(bar).toHaveAttribute("data-slot", "progress");
    expect(bar.querySelector("[data-slot=progress-indicator]")).toHaveStyle({ transform: "translateX(-70%)" });
  });
});

describe("interactive parts", () => {
  describe("given a dialog", () => {
    it("opens with its title, a hidden Close label and an optional footer Close button", async () => {
      const user = userEvent.setup();
      render(
        <Dialog>
          <DialogTrigger>Open settings</DialogTrigger>
          <DialogContent>
            <DialogTitle>Rename</DialogTitle>
            <DialogDescription>Pick a new name.</DialogDescription>
            <DialogFooter showCloseButton />
          </DialogContent>
        </Dialog>,
      );
      await user.click(screen.getByRole("button", { name: "Open settings" }));
      const dialog = screen.getByRole("dialog", { name: "Rename" });
      expect(dialog).toHaveAttribute("data-slot", "dialog-content");
      const closers = within(dialog).getAllByRole("button", { name: "Close" });
      expect(closers.map((button) => button.dataset.slot).sort()).toEqual(["button", "dialog-close"]);
      const footerClose = closers.find((button) => button.dataset.variant === "outline")!;

      await user.click(footerClose);
      expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    });

    it("leaves out the corner button when asked", async () => {
      const user = userEvent.setup();
      render(
        <Dialog>
          <DialogTrigger>Open</DialogTrigger>
          <DialogContent showCloseButton={false}>
            <DialogTitle>Plain</DialogTitle>
            <DialogDescription>No close button.</DialogDescription>
          </DialogContent>
        </Dialog>,
      );
      await user.click(screen.getByRole("button", { name: "Open" }));
      expect(within(screen.getByRole("dialog")).queryByRole("button", { name: "Close" })).not.toBeInTheDocument();
    });
  });

  describe("given a drop-down menu", () => {
    it("shows destructive items with their variant and runs the chosen item", async () => {
      const user = userEvent.setup();
      const onDelete = vi.fn();
      render(
        <DropdownMenu>
          <DropdownMenuTrigger>Options</DropdownMenuTrigger>
          <DropdownMenuContent>
            <DropdownMenuItem>Rename</DropdownMenuItem>
            <DropdownMenuItem variant="destructive" onSelect={onDelete}>
              Delete
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>,
      );
      await user.click(screen.getByRole("button", { name: "Options" }));
      const menu = screen.getByRole("menu");
      expect(menu).toHaveAttribute("data-slot", "dropdown-menu-content");
      expect(within(menu).getByRole("menuitem", { name: "Rename" })).toHaveAttribute("data-variant", "default");
      const remove = within(menu).getByRole("menuitem", { name: "Delete" });
      expect(remove).toHaveAttribute("data-variant", "destructive");
      await user.click(remove);
      expect(onDelete).toHaveBeenCalledOnce();
    });
  });

  it("a switch reports its state and size as attributes", async () => {
    const user = userEvent.setup();
    render(<Switch size="sm" aria-label="Daily briefing" />);
    const toggle = screen.getByRole("switch", { name: "Daily briefing" });
    expect(toggle).toHaveAttribute("data-size", "sm");
    expect(toggle).toHaveAttribute("data-state", "unchecked");
    await user.click(toggle);
    expect(toggle).toHaveAttribute("data-state", "checked");
  });

  it("toggle group items take the group's variant and size", async () => {
    const user = userEvent.setup();
    render(
      <ToggleGroup type="single" variant="outline" size="sm" spacing={2} aria-label="Style">
        <ToggleGroupItem value="concise">Concise</ToggleGroupItem>
        <ToggleGroupItem value="detailed">Detailed</ToggleGroupItem>
      </ToggleGroup>,
    );
    const concise = screen.getByRole("radio", { name: "Concise" });
    expect(concise).toHaveAttribute("data-variant", "outline");
    expect(concise).toHaveAttribute("data-size", "sm");
    await user.click(concise);
    expect(concise).toHaveAttribute("data-state", "on");
  });

  it("a text area never drops below 64 points and is not resizable by hand", () => {
    render(<Textarea aria-label="Note" />);
    const area = screen.getByRole("textbox", { name: "Note" });
    expect(area).toHaveAttribute("data-slot", "textarea");
    expect(area.className).toContain("min-h-16");
    expect(area.className).toContain("resize-none");
  });

  describe("given a single-day calendar", () => {
    it("hands the chosen day at local midnight, and nothing when it is chosen again", async () => {
      const user = userEvent.setup();
      const onSelect = vi.fn();
      const month = new Date(2026, 2, 1);
      const { rerender } = render(<Calendar mode="single" defaultMonth={month} onSelect={onSelect} />);
      expect(document.querySelector("[data-slot=calendar]")).toBeInTheDocument();

      await user.click(screen.getByRole("button", { name: /March 12th, 2026/ }));
      const chosen: Date = onSelect.mock.calls[0][0];
      expect(chosen).toEqual(new Date(2026, 2, 12));

      rerender(<Calendar mode="single" defaultMonth={month} selected={chosen} onSelect={onSelect} />);
      await user.click(screen.getByRole("button", { name: /March 12th, 2026/ }));
      expect(onSelect.mock.calls[1][0]).toBeUndefined();
    });
  });
});
