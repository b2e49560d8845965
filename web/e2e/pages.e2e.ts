import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium, startHarnessServer, stopGalleryServer } from "./browser";

let browser: Browser;
let harness: Awaited<ReturnType<typeof startHarnessServer>>;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  harness = await startHarnessServer("pages.html");
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await stopGalleryServer(harness);
});

beforeEach(async () => {
  await context?.close();
  context = await browser.newContext({ locale: "en-US", viewport: { width: 1280, height: 900 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  page = await context.newPage();
});

const open = async (route: string) => {
  await page.goto(`${harness.url}#${route}`);
  await page.locator(`main[data-route="${route}"]`).waitFor();
};

const stored = (key: string) => page.evaluate((name) => JSON.parse(localStorage.getItem(name) ?? "null"), key);

/** A real PNG of one pixel, padded to the size asked for (image decoders ignore what follows the end chunk). */
function pngOfSize(size: number): Buffer {
  const pixel = Buffer.from(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360f8cfc0f01f0005000201a7e2d1d00000000049454e44ae426082",
    "hex",
  );
  return Buffer.concat([pixel, Buffer.alloc(Math.max(0, size - pixel.length))]);
}

describe("notes", () => {
  it("keeps a note written in the editor across a reload", async () => {
    await open("/notes");
    await page.getByText("No notes yet").waitFor();
    await page.getByRole("button", { name: "New note" }).first().click();
    const title = page.getByRole("textbox", { name: "Untitled note" });
    await title.waitFor();
    expect(await title.evaluate((element) => element === document.activeElement)).toBe(true);
    await title.fill("Groceries");
    await page.locator(".ProseMirror").click();
    await page.keyboard.type("Milk and bread");
    await expect.poll(async () => JSON.stringify((await stored("ulmio:notes"))?.state.notes[0].content)).toContain("Milk and bread");

    await page.reload();
    await page.locator(".ProseMirror").getByText("Milk and bread").waitFor();
    expect(await title.inputValue()).toBe("Groceries");

    await page.getByRole("button", { name: "Back" }).click();
    const card = page.getByRole("button", { name: /Groceries/ });
    await card.waitFor();
    expect(await card.textContent()).toContain("Milk and bread");
    expect(await card.textContent()).toContain("less than a minute ago");
  });

  it('sends an unknown note back to the list and makes exactly one note for "new"', async () => {
    await open("/notes/nope");
    await page.locator('main[data-route="/notes"]').waitFor();
    await page.goto(`${harness.url}#/notes/new`);
    await page.locator(".ProseMirror").waitFor();
    const notes = (await stored("ulmio:notes")).state.notes;
    expect(notes).toHaveLength(1);
    expect(await page.locator("main").getAttribute("data-route")).toBe(`/notes/${notes[0].id}`);
  });

  describe("in the editor", () => {
    beforeEach(async () => {
      await open("/notes/new");
      await page.locator(".ProseMirror").click();
    });

    it("keeps no script, event handler or javascript: link from pasted HTML", async () => {
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData(
          "text/html",
          '<p onclick="window.pwned=1">Pasted <a href="javascript:window.pwned=2">bad</a> <a href="https://example.com">good</a></p>' +
            '<img src="x" onerror="window.pwned=3"><script>window.pwned=4</script><iframe src="javascript:window.pwned=5"></iframe>',
        );
        data.setData("text/plain", "Pasted bad good");
        document
          .querySelector(".ProseMirror")!
          .dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      });
      const editor = page.locator(".ProseMirror");
      await editor.getByText("good").waitFor();
      const html = await editor.innerHTML();
      expect(html).not.toMatch(/onclick|onerror|javascript:|<script|<iframe/i);
      expect(await editor.locator('a[href="https://example.com"]').count()).toBe(1);
      expect(await page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
    });

    it("refuses a javascript: link typed into the link form and inserts a web link", async () => {
      await page.getByRole("button", { name: "Insert link" }).click();
      const url = page.getByRole("textbox", { name: "URL" });
      await url.fill("javascript:alert(1)");
      await page.getByRole("button", { name: "Save" }).click();
      expect(await url.evaluate((input: HTMLInputElement) => input.validationMessage)).not.toBe("");
      expect(await page.locator(".ProseMirror a").count()).toBe(0);

      await url.fill("https://example.com/docs");
      await page.getByRole("textbox", { name: "Display Text (optional)" }).fill("docs");
      await page.getByRole("button", { name: "Save" }).click();
      const link = page.locator('.ProseMirror a[href="https://example.com/docs"]');
      await link.waitFor();
      expect(await link.textContent()).toBe("docs");
      // The link ends its line: what is typed next starts a new one, without the link.
      await page.keyboard.type("next");
      await page.locator(".ProseMirror p", { hasText: "next" }).waitFor();
      expect(await page.locator(".ProseMirror p").count()).toBe(2);
      expect(await page.locator(".ProseMirror a").allTextContents()).toEqual(["docs"]);
    });

    it("accepts an image of exactly 5 MiB and refuses one byte more with the size reason", async () => {
      await page.getByRole("button", { name: "Image" }).click();
      await page.getByTestId("image-file-input").setInputFiles({ name: "big.png", mimeType: "image/png", buffer: pngOfSize(5_242_881) });
      const toast = page.getByRole("alert").filter({ hasText: "Image validation error" });
      await toast.waitFor();
      expect(await toast.textContent()).toContain("size");
      expect(await page.locator(".ProseMirror img").count()).toBe(0);

      await page.getByRole("button", { name: "Image" }).click();
      await page.getByTestId("image-file-input").setInputFiles({ name: "fits.png", mimeType: "image/png", buffer: pngOfSize(5_242_880) });
      await page.locator(".ProseMirror img").waitFor();
      expect(await page.locator(".ProseMirror img").getAttribute("src")).toMatch(/^data:image\/png;base64,/);
    });

    it("resizes an image by its handle and keeps the new size", async () => {
      await page.getByRole("button", { name: "Image" }).click();
      await page.getByTestId("image-file-input").setInputFiles({ name: "dot.png", mimeType: "image/png", buffer: pngOfSize(100) });
      const image = page.locator(".ProseMirror img");
      await image.waitFor();
      await image.hover();
      const handle = page.getByRole("separator", { name: "Resize from the right" });
      const box = (await handle.boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + 60, box.y + box.height / 2, { steps: 5 });
      await page.mouse.up();
      await expect.poll(() => image.getAttribute("width")).not.toBeNull();
      expect(Number(await image.getAttribute("width"))).toBeGreaterThanOrEqual(120);
    });

    it("colours the selection with a theme colour and ends the colour at Enter", async () => {
      await page.keyboard.type("red");
      await page.keyboard.press("Shift+Home");
      await page.getByRole("button", { name: "Text color" }).click();
      await page.getByRole("button", { name: "Bold red" }).click();
      await page.keyboard.press("End");
      await page.keyboard.press("Enter");
      await page.keyboard.type("plain");
      const editor = page.locator(".ProseMirror");
      await editor.getByText("plain").waitFor();
      expect(await editor.locator('span[style*="--mt-accent-bold-red"]').allTextContents()).toEqual(["red"]);
      await expect
        .poll(async () => JSON.stringify((await stored("ulmio:notes"))?.state.notes[0].content))
        .toContain("var(--mt-accent-bold-red)");
    });

    it("stores the default colour as a colour that follows the theme, and offers colours in a code block", async () => {
      await page.keyboard.type("plain");
      await page.keyboard.press("Shift+Home");
      await page.getByRole("button", { name: "Text color" }).click();
      await page.getByRole("button", { name: "Default" }).click();
      const editor = page.locator(".ProseMirror");
      await expect
        .poll(async () => JSON.stringify((await stored("ulmio:notes"))?.state.notes[0].content))
        .toContain("hsl(var(--foreground))");
      expect(await editor.locator('span[style*="--foreground"]').allTextContents()).toEqual(["plain"]);

      await page.keyboard.press("End");
      await page.keyboard.press("Enter");
      await page.keyboard.press("Control+Alt+c");
      await page.keyboard.type("code");
      await editor.locator("pre").getByText("code").waitFor();
      expect(await page.getByRole("button", { name: "Text color" }).isEnabled()).toBe(true);
      expect(await page.getByRole("button", { name: "Text styles" }).isDisabled()).toBe(true);
    });

    it("offers the link's actions in a bubble and clears the link from there", async () => {
      await page.getByRole("button", { name: "Insert link" }).click();
      await page.getByRole("textbox", { name: "URL" }).fill("mailto:someone@example.com");
      await page.getByRole("textbox", { name: "Display Text (optional)" }).fill("write me");
      await page.getByRole("button", { name: "Save" }).click();
      const link = page.locator('.ProseMirror a[href="mailto:someone@example.com"]');
      await link.waitFor();
      await link.dblclick();
      await page.getByRole("button", { name: "Clear link" }).click();
      await link.waitFor({ state: "detached" });
      await page.locator(".ProseMirror").getByText("write me").waitFor();
    });

    it("downloads an inline image under its name and copies it to the clipboard", async () => {
      await page.getByRole("button", { name: "Image" }).click();
      // Drawn by the browser itself: the clipboard decodes the image strictly before taking it.
      const drawn = await page.evaluate(() => {
        const canvas = document.createElement("canvas");
        canvas.width = 300;
        canvas.height = 200;
        return canvas.toDataURL("image/png").split(",")[1];
      });
      await page
        .getByTestId("image-file-input")
        .setInputFiles({ name: "dot.png", mimeType: "image/png", buffer: Buffer.from(drawn, "base64") });
      const image = page.locator(".ProseMirror img");
      await image.waitFor();
      await image.hover();
      const download = page.waitForEvent("download");
      await page.getByRole("button", { name: "Download image" }).click();
      expect((await download).suggestedFilename()).toBe("dot.png");
      await page.getByRole("status").filter({ hasText: "Download" }).first().waitFor();

      await image.hover();
      await page.getByRole("button", { name: "Copy image to clipboard" }).click();
      await page.getByRole("status").filter({ hasText: "Copy Image" }).waitFor();
      expect(await page.getByRole("button", { name: "Copy image link" }).count()).toBe(0);
    });

    it("starts an unmarked line after Enter in bold text", async () => {
      await page.keyboard.press("Control+b");
      await page.keyboard.type("loud");
      await page.keyboard.press("Enter");
      await page.keyboard.type("quiet");
      const editor = page.locator(".ProseMirror");
      await editor.getByText("quiet").waitFor();
      expect(await editor.locator("strong").allTextContents()).toEqual(["loud"]);
    });
  });

  it("shows a full storage as a toast and keeps the change on screen", async () => {
    await open("/notes");
    await page.evaluate(() => {
      const chunk = "x".repeat(512 * 1024);
      for (let i = 0; ; i++) {
        try {
          localStorage.setItem(`filler-${i}`, chunk);
        } catch {
          break;
        }
      }
      for (let size = 256 * 1024; size >= 1; size = Math.floor(size / 2)) {
        try {
          localStorage.setItem(`filler-rest-${size}`, "x".repeat(size));
        } catch {
          /* next smaller piece */
        }
      }
    });
    await page.getByRole("button", { name: "New note" }).first().click();
    await page.getByRole("alert").filter({ hasText: "Storage is full" }).waitFor();
    await page.getByRole("textbox", { name: "Untitled note" }).fill("Still here");
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: /Still here/ }).waitFor();
  });
});

describe("the task board", () => {
  it("adds a task, keeps it across a reload and drags it to another column", async () => {
    await open("/tasks");
    const todo = page.locator('[data-slot=task-column][data-column-id="todo"]');
    await todo.getByRole("button", { name: "Add task" }).click();
    const title = page.getByRole("textbox", { name: "Task title…" });
    await title.fill("Write report");
    await title.press("Enter");
    await page.keyboard.press("Escape");
    await todo.getByText("Write report").waitFor();

    await page.reload();
    const card = todo.locator("[data-slot=task-card]", { hasText: "Write report" });
    await card.waitFor();
    await card.hover();
    const handle = card.getByRole("button", { name: "Drag Write report" });
    const from = (await handle.boundingBox())!;
    const done = page.locator('[data-slot=task-column][data-column-id="done"] [data-slot=task-column-body]');
    const to = (await done.boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, from.y + 20, { steps: 4 });
    await page.mouse.move(to.x + to.width / 2, to.y + 40, { steps: 12 });
    await page.mouse.move(to.x + to.width / 2, to.y + 44, { steps: 2 });
    await page.mouse.up();

    await page.locator('[data-slot=task-column][data-column-id="done"]').getByText("Write report").waitFor();
    const task = (await stored("ulmio:tasks")).state.tasks[0];
    expect(task).toMatchObject({ title: "Write report", columnId: "done", order: 0 });
    await page.reload();
    await page.locator('[data-slot=task-column][data-column-id="done"]').getByText("Write report").waitFor();
  });

  it("draws a long column as it is scrolled and counts every task", async () => {
    await page.goto(harness.url);
    await page.evaluate(() => {
      const tasks = Array.from({ length: 70 }, (_, order) => ({
        id: `00000000-0000-4000-8000-${String(order).padStart(12, "0")}`,
        title: `Task ${order}`,
        description: "",
        priority: "low",
        columnId: "todo",
        tagIds: [],
        dueDate: null,
        completed: false,
        order,
        createdAt: "2026-01-01T00:00:00.000Z",
        updatedAt: "2026-01-01T00:00:00.000Z",
      }));
      localStorage.setItem("ulmio:tasks", JSON.stringify({ state: { tasks }, version: 0 }));
    });
    await open("/tasks");
    const todo = page.locator('[data-slot=task-column][data-column-id="todo"]');
    await todo.getByText("Task 0", { exact: true }).waitFor();
    expect(await todo.locator("[data-slot=task-count]").textContent()).toBe("70");
    const drawn = () => todo.locator("[data-slot=task-card]").count();
    expect(await drawn()).toBeLessThan(70);
    while ((await drawn()) < 70) {
      const before = await drawn();
      await todo.locator("[data-slot=task-column-body]").evaluate((body) => body.scrollTo(0, body.scrollHeight));
      await expect.poll(drawn, { timeout: 30_000 }).toBeGreaterThan(before);
    }
    await todo.getByText("Task 69", { exact: true }).waitFor();
  });

  it("loads a damaged record as the default board and keeps the text aside", async () => {
    await page.goto(harness.url);
    await page.evaluate(() => localStorage.setItem("ulmio:tasks", "{broken"));
    await open("/tasks");
    await page.locator('[data-slot=task-column][data-column-id="in-progress"]').waitFor();
    expect(await page.evaluate(() => localStorage.getItem("ulmio:tasks:damaged"))).toBe("{broken");
  });
});

describe("the health log", () => {
  it("logs today's steps, shows them against the goal and keeps them across a reload", async () => {
    await open("/health");
    const steps = page.locator("[data-slot=metric-card][data-metric=steps]");
    expect(await steps.locator("[data-slot=metric-value]").textContent()).toBe("--");
    await page.getByText("No steps data yet. Start logging to see trends.").waitFor();
    await steps.click();
    const rows = page.locator("[data-slot=health-log-row]");
    expect(await rows.first().getAttribute("data-metric")).toBe("steps");
    await page.getByRole("button", { name: "Steps +" }).click();
    await page.getByRole("button", { name: "Steps +" }).click();
    await page.getByRole("spinbutton", { name: "Sleep" }).fill("7.5");
    await page.getByRole("button", { name: "Save" }).click();

    await expect.poll(() => steps.locator("[data-slot=metric-value]").textContent()).toBe("1,000 steps");
    expect(await steps.getByRole("img").getAttribute("aria-label")).toBe("10%");
    await page.locator("[data-slot=metric-trend-chart]").waitFor();

    await page.reload();
    await expect
      .poll(() => page.locator("[data-slot=metric-card][data-metric=sleep] [data-slot=metric-value]").textContent())
      .toBe("7.5 hrs");
    const entries = (await stored("ulmio:health")).state.entries;
    expect(entries).toHaveLength(1);
    expect(entries[0].metrics).toEqual({ steps: 1000, sleep: 7.5 });
  });
});

describe("the finance log", () => {
  async function addTransaction(type: "Expense" | "Income", amount: string, category: string, description = "") {
    await page.getByRole("button", { name: "Add transaction" }).click();
    await page.getByRole("radio", { name: type }).click();
    await page.getByRole("spinbutton", { name: "Amount" }).fill(amount);
    const save = page.getByRole("button", { name: "Save transaction" });
    expect(await save.isDisabled()).toBe(true);
    await page.getByRole("button", { name: category }).click();
    if (description) await page.getByRole("textbox", { name: "Description" }).fill(description);
    await save.click();
    await page.getByRole("button", { name: "Save transaction" }).waitFor({ state: "detached" });
  }

  it("adds an expense and an income, shows the balance and keeps them across a reload", async () => {
    await open("/finances");
    await page.getByText("No transactions yet").waitFor();
    await addTransaction("Expense", "12.5", "Food & Dining", "Lunch");
    await addTransaction("Income", "100", "Salary");

    await expect.poll(() => page.locator("[data-slot=balance]").textContent()).toBe("$87.50");
    expect(await page.locator("[data-slot=month-income]").textContent()).toBe("$100.00");
    expect(await page.locator("[data-slot=month-expenses]").textContent()).toBe("$12.50");

    await page.reload();
    await page.locator("[data-slot=transaction-row]", { hasText: "Lunch" }).waitFor();
    expect(await page.locator("[data-slot=transaction-row]").count()).toBe(2);
    expect(await page.locator("[data-slot=expense-breakdown]").textContent()).toContain("Food & Dining 100%");
    expect(await page.locator("[data-slot=balance]").textContent()).toBe("$87.50");
  });

  it("writes the trend's axis labels in the theme's muted text colour, in the dark theme too", async () => {
    await page.goto(harness.url);
    await page.evaluate(() => {
      const now = new Date().toISOString();
      localStorage.setItem(
        "ulmio:finance",
        JSON.stringify({
          state: {
            transactions: [
              { id: "a", amount: 42.5, type: "expense", categoryId: "food", description: "a", date: now, createdAt: now, updatedAt: now },
            ],
          },
          version: 0,
        }),
      );
    });
    await open("/finances");
    await page.locator(".recharts-cartesian-axis-tick-value").first().waitFor();
    const colours = await page.evaluate(() => {
      document.documentElement.classList.add("dark");
      const probe = document.createElement("span");
      probe.className = "text-muted-foreground";
      document.body.append(probe);
      const muted = getComputedStyle(probe).color;
      probe.remove();
      const fills = [...document.querySelectorAll(".recharts-cartesian-axis-tick-value")].map((text) => getComputedStyle(text).fill);
      return { dark: document.documentElement.classList.contains("dark"), muted, fills: [...new Set(fills)] };
    });
    expect(colours.dark).toBe(true);
    expect(colours.fills).toEqual([colours.muted]);
  });

  it("draws every removed category as its own Unknown slice and row", async () => {
    const warnings: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error" || message.type() === "warning") warnings.push(message.text());
    });
    await page.goto(harness.url);
    await page.evaluate(() => {
      const now = new Date().toISOString();
      const spent = (id: string, categoryId: string, amount: number) => ({
        id,
        amount,
        type: "expense",
        categoryId,
        description: id,
        date: now,
        createdAt: now,
        updatedAt: now,
      });
      localStorage.setItem(
        "ulmio:finance",
        JSON.stringify({ state: { transactions: [spent("a", "gone-1", 30), spent("b", "gone-2", 10)] }, version: 0 }),
      );
    });
    await open("/finances");
    const breakdown = page.locator("[data-slot=expense-breakdown]");
    await breakdown.getByText("Unknown 75%").waitFor();
    await breakdown.getByText("Unknown 25%").waitFor();
    expect(await breakdown.locator(".recharts-pie-sector").count()).toBe(2);
    expect(warnings.filter((text) => text.includes("same key"))).toEqual([]);
  });
});

describe("the home screen", () => {
  it("counts the modules' items and hands a suggestion to the assistant", async () => {
    await page.goto(harness.url);
    await page.evaluate(() => {
      const note = { id: "n1", title: "A", content: "", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" };
      localStorage.setItem("ulmio:notes", JSON.stringify({ state: { notes: [note] }, version: 0 }));
    });
    await open("/");
    await page.getByRole("button", { name: "Notes 1 note" }).waitFor();
    await page.getByRole("button", { name: "Tasks 0 tasks" }).waitFor();
    await page.getByRole("button", { name: /Plan my afternoon/ }).click();
    await page.getByTestId("other-route").waitFor();
    expect(await page.evaluate(() => window.__lastNavigation)).toEqual({
      path: "/agent",
      options: { state: { prompt: "Plan my afternoon around meetings" } },
    });
  });
});
