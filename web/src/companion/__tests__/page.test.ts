import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => {
  const state: { drags: number; closeResult: unknown; closes: number } = { drags: 0, closeResult: null, closes: 0 };
  return state;
});
vi.mock("@/shell/api/window", () => ({
  getCurrentWindow: () => ({ startDragging: async () => void shell.drags++ }),
}));
vi.mock("../../shell/api/window", () => ({
  getCurrentWindow: () => ({ startDragging: async () => void shell.drags++ }),
}));
vi.mock("../../shell/api/commands", () => ({
  closeCompanion: async () => {
    shell.closes++;
    if (shell.closeResult !== null) throw shell.closeResult;
    return null;
  },
}));

import { menuOffset } from "../menu-position";
import { mountCompanionPage } from "../page";

let unmount: () => void;

beforeEach(() => {
  document.body.innerHTML = `
    <main class="companion"><div class="companion__float"><img class="companion__frame" /></div></main>
    <div class="companion-menu" role="menu" hidden>
      <button class="companion-menu__item" role="menuitem">Close companion</button>
    </div>`;
  shell.drags = 0;
  shell.closes = 0;
  shell.closeResult = null;
  unmount = mountCompanionPage(document);
});
afterEach(() => {
  unmount();
  vi.restoreAllMocks();
});

const menu = () => document.querySelector<HTMLElement>(".companion-menu")!;
const item = () => document.querySelector<HTMLButtonElement>(".companion-menu__item")!;
const press = (target: Element, button: number) =>
  target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button }));

describe("the companion page", () => {
  it("keeps the menu 6 px inside the page", () => {
    expect(menuOffset(140, 148, 132)).toBe(10);
    expect(menuOffset(140, 148, 150)).toBe(6);
    expect(menuOffset(0, 148, 40)).toBe(6);
    expect(menuOffset(50, 148, 40)).toBe(50);
    expect(menuOffset(147, 148, 40)).toBe(102);
  });

  it("opens the menu on a secondary click and suppresses the web view's own", () => {
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 20, clientY: 30 });
    document.querySelector("main")!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(menu().hidden).toBe(false);
    expect(menu().style.left).toBe("20px");
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(menu().hidden).toBe(true);
  });

  it("drags on a primary press outside the menu only, and hides the menu", async () => {
    document.querySelector("main")!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true }));
    press(item(), 0);
    expect(menu().hidden).toBe(false);
    press(document.querySelector("main")!, 2);
    expect(menu().hidden).toBe(true);
    press(document.querySelector("main")!, 0);
    await Promise.resolve();
    expect(shell.drags).toBe(1);
  });

  it("closes through the command and enables the item again when that fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.closeResult = "Failed to close the companion: gone";
    item().click();
    expect(item().disabled).toBe(true);
    await vi.waitFor(() => expect(item().disabled).toBe(false));
    expect(error).toHaveBeenCalledWith("[companion] Failed to close companion", "Failed to close the companion: gone");
    expect(shell.closes).toBe(1);
  });

  it("takes the app's chosen theme, and follows a change made in the main window", () => {
    unmount();
    localStorage.setItem("theme", "dark");
    unmount = mountCompanionPage(document);
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    localStorage.setItem("theme", "light");
    window.dispatchEvent(new StorageEvent("storage", { key: "theme" }));
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    localStorage.removeItem("theme");
  });
});
