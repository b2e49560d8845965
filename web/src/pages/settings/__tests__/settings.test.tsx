import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";

const toasts = vi.hoisted(() => [] as Array<[string, string]>);
vi.mock("@/shell/toaster", () => ({
  toast: {
    success: (text: string) => toasts.push(["success", text]),
    info: (text: string) => toasts.push(["info", text]),
    error: (text: string) => toasts.push(["error", text]),
  },
}));

const opener = vi.hoisted(() => ({ openUrl: vi.fn(async (_url: string) => {}) }));
vi.mock("@/shell/api/opener", () => opener);

import { ThemeProvider } from "@/shell/theme";
import { resetApprovals, useApprovalStore } from "@/bridge/approvals";
import { setDesktopPort } from "@/bridge/desktop-port";
import { runDesktopMethod } from "@/bridge/method-table";
import { AGENT_SETTINGS_FILE, isGrantedPath, resetPathPolicy, resolveGrantedPath, setAgentUser } from "@/bridge/path-policy";
import { FakeDesktop } from "@/bridge/__tests__/fake-desktop";
import { useCompanionPreferencesStore } from "@/companion";
import { useNotesStore } from "@/pages/notes/store";
import { I18nProvider, loadLanguage } from "@/shell/i18n";
import { PRIVACY_POLICY_URL, RELOAD_DELAY_MS, SettingsScreen, speechRateDescription } from "../settings-screen";

globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

function Where() {
  const { pathname, search } = useLocation();
  return <div data-testid="location">{pathname + search}</div>;
}

function mount() {
  return render(
    <I18nProvider>
      <ThemeProvider>
        <MemoryRouter initialEntries={["/settings"]}>
          <Routes>
            <Route path="/settings" element={<SettingsScreen />} />
            <Route path="*" element={null} />
          </Routes>
          <Where />
        </MemoryRouter>
      </ThemeProvider>
    </I18nProvider>,
  );
}

const reload = vi.fn();
const notes = (n: number) => {
  const list = Array.from({ length: n }, (_, i) => ({ id: String(i) })) as any;
  useNotesStore.setState({ notes: list });
  localStorage.setItem("ulmio:notes", JSON.stringify({ state: { notes: list }, version: 0 }));
};

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("ulmio:interface-locale", "en");
  toasts.length = 0;
  reload.mockReset();
  Object.defineProperty(window, "location", { value: { ...window.location, reload }, configurable: true });
  useCompanionPreferencesStore.setState({ enabled: false });
  useNotesStore.setState({ notes: [] });
  opener.openUrl.mockReset();
  opener.openUrl.mockResolvedValue(undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("SettingsScreen", { timeout: 30_000 }, () => {
  it("clears one module after confirmation and reloads 600 ms later", async () => {
    notes(3);
    localStorage.setItem("ulmio-onboarding-preferences", "kept");
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    mount();
    expect(screen.getByText("3 notes")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Clear Tasks" })).toBeDisabled();
    vi.useFakeTimers();
    try {
      act(() => screen.getByRole("button", { name: "Clear Notes" }).click());
      expect(confirm).toHaveBeenCalledWith("Clear all 3 notes from Notes? This cannot be undone.");
      expect(localStorage.getItem("ulmio:notes")).toBeNull();
      expect(localStorage.getItem("ulmio-onboarding-preferences")).toBe("kept");
      expect(toasts).toEqual([["success", "Notes data cleared."]]);
      expect(screen.getByRole("button", { name: "Clear Notes" })).toBeDisabled();
      act(() => {
        vi.advanceTimersByTime(RELOAD_DELAY_MS - 1);
      });
      expect(reload).not.toHaveBeenCalled();
      act(() => {
        vi.advanceTimersByTime(1);
      });
      expect(reload).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("changes nothing when the confirmation is refused, for one module or for all", async () => {
    notes(2);
    vi.spyOn(window, "confirm").mockReturnValue(false);
    const u = userEvent.setup();
    mount();
    await u.click(screen.getByRole("button", { name: "Clear Notes" }));
    await u.click(screen.getByRole("button", { name: "Reset all data" }));
    expect(localStorage.getItem("ulmio:notes")).not.toBeNull();
    expect(toasts).toEqual([]);
    expect(reload).not.toHaveBeenCalled();
  });

  it("resets every module even with no items, leaving other settings alone", async () => {
    localStorage.setItem("ulmio:tasks", JSON.stringify({ state: { tasks: [], columns: ["custom"] } }));
    localStorage.setItem("theme", "dark");
    vi.spyOn(window, "confirm").mockReturnValue(true);
    const u = userEvent.setup();
    mount();
    await u.click(screen.getByRole("button", { name: "Reset all data" }));
    expect(localStorage.getItem("ulmio:tasks")).toBeNull();
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(toasts).toEqual([["success", "All data has been reset."]]);
  });

  it("switches the companion preference and reopens onboarding in edit mode", async () => {
    const u = userEvent.setup();
    mount();
    await u.click(screen.getByRole("switch", { name: "Desktop companion" }));
    expect(useCompanionPreferencesStore.getState().enabled).toBe(true);
    await u.click(screen.getByText("Run setup again"));
    expect(screen.getByTestId("location").textContent).toBe("/onboarding?mode=edit");
  });

  it.each([
    [1, "1.00× — natural"],
    [0.85, "0.85× — natural"],
    [1.15, "1.15× — natural"],
    [0.8, "0.80× — slower"],
    [1.2, "1.20× — faster"],
  ])("describes the speech rate %s as %s", (rate, text) => {
    const words: Record<string, string> = { "settings.slower": "slower", "settings.natural": "natural", "settings.faster": "faster" };
    expect(speechRateDescription(rate, (k) => words[k])).toBe(text);
  });
});

describe("SettingsScreen: appearance and about", { timeout: 30_000 }, () => {
  const underlinedTheme = () =>
    screen
      .getAllByRole("button", { pressed: true })
      .filter((b) => b.querySelector('[data-slot="theme-underline"]'))
      .map((b) => b.textContent);

  it("marks the stored theme, not the resolved look, and the underline follows each choice", async () => {
    localStorage.setItem("theme", "system");
    const u = userEvent.setup();
    mount();
    expect(underlinedTheme()).toEqual(["System"]);
    expect(document.querySelectorAll('[data-slot="theme-underline"]')).toHaveLength(1);
    for (const [label, value] of [
      ["Dark", "dark"],
      ["Light", "light"],
      ["System", "system"],
    ] as const) {
      await u.click(screen.getByRole("button", { name: label }));
      expect(localStorage.getItem("theme")).toBe(value);
      expect(underlinedTheme()).toEqual([label]);
      expect(screen.getByRole("button", { name: label })).toHaveAttribute("aria-pressed", "true");
      expect(document.querySelectorAll('[data-slot="theme-underline"]')).toHaveLength(1);
    }
  });

  it("highlights the current agent voice and marks it with the one dot, which follows each choice", async () => {
    const u = userEvent.setup();
    mount();
    const dotted = () => [...document.querySelectorAll('[data-slot="current-voice-dot"]')].map((dot) => dot.closest("button")?.textContent);
    expect(dotted()).toEqual([expect.stringContaining("Ember")]);
    await u.click(screen.getByRole("button", { name: /Onyx/ }));
    expect(dotted()).toEqual([expect.stringContaining("Onyx")]);
    expect(screen.getByRole("button", { name: /Onyx/ })).toHaveAttribute("aria-pressed", "true");
  });

  it("opens the privacy policy in the default browser and shrugs off a refused open", async () => {
    const u = userEvent.setup();
    mount();
    const row = screen.getByRole("button", { name: /Privacy policy/ });
    expect(row).toHaveTextContent("How we handle your data");
    expect(row.querySelector('[data-slot="outward-link"]')).not.toBeNull();
    await u.click(row);
    expect(opener.openUrl).toHaveBeenCalledWith(PRIVACY_POLICY_URL);
    expect(PRIVACY_POLICY_URL).toMatch(/^https:\/\//);

    opener.openUrl.mockRejectedValueOnce("Not allowed to open url");
    await u.click(row);
    expect(opener.openUrl).toHaveBeenCalledTimes(2);
    expect(toasts).toEqual([]);
    expect(screen.getByText("Settings")).toBeInTheDocument();
  });

  it("opens the capability tips in a dialog, nine of them in order", async () => {
    const u = userEvent.setup();
    mount();
    await u.click(screen.getByRole("button", { name: /What can Ulmio do\?/ }));
    const dialog = await screen.findByRole("dialog", { name: "What can Ulmio do?" });
    expect(dialog).toHaveTextContent("Your AI assistant for everything.");
    const tips = dialog.querySelectorAll("li");
    expect(tips).toHaveLength(9);
    expect(tips[0]).toHaveTextContent("Voice conversation");
    expect(tips[8]).toHaveTextContent("1000+ integrations");
  });

  it.each([
    ["pl", "Polityka prywatności", "Jak postępujemy z Twoimi danymi"],
    ["de", "Privacy policy", "How we handle your data"],
  ])("reads the privacy row in %s, English where the table has no text", async (code, title, description) => {
    localStorage.setItem("ulmio:interface-locale", code);
    await loadLanguage(code);
    mount();
    expect(screen.getByRole("button", { name: new RegExp(title) })).toHaveTextContent(description);
  });
});

describe("SettingsScreen: allowed folders are the agent's folder grants", { timeout: 30_000 }, () => {
  let desk: FakeDesktop;
  beforeEach(() => {
    resetApprovals();
    resetPathPolicy();
    desk = new FakeDesktop("/home/ann");
    desk.dir("/home/ann/Reports").dir("/home/ann/Inbox").dir("/home/ann/.ssh");
    setDesktopPort(desk);
    setAgentUser("u1");
  });
  const stored = () => desk.storeOf(AGENT_SETTINGS_FILE).get("grantedFolders:u1");
  const rows = () => screen.queryAllByText(/^\/home\/ann\//).map((e) => e.textContent);

  it("lists a folder granted through the chat, and removing it there takes it from the agent", async () => {
    const u = userEvent.setup();
    mount();
    const granting = runDesktopMethod("fs:grantAccess", { path: "/home/ann/Reports", reason: "read them" });
    await vi.waitFor(() => expect(useApprovalStore.getState().pending).not.toBeNull());
    act(() => useApprovalStore.getState().approve());
    await granting;
    expect(await screen.findByText("/home/ann/Reports")).toBeInTheDocument();

    await u.click(screen.getByRole("button", { name: "Remove" }));
    await vi.waitFor(() => expect(rows()).toEqual([]));
    expect(stored()).toEqual([]);
    expect(isGrantedPath("/home/ann/Reports/q1.txt")).toBe(false);
    await expect(resolveGrantedPath("/home/ann/Reports/q1.txt")).rejects.toThrow("is not in any granted folder");
  });

  it("an edit grants the new folder and revokes the old; an empty edit or Escape keeps it", async () => {
    const u = userEvent.setup();
    desk.storeOf(AGENT_SETTINGS_FILE).set("grantedFolders:u1", ["/home/ann/Reports"]);
    mount();
    await screen.findByText("/home/ann/Reports");
    await u.click(screen.getByRole("button", { name: "Edit" }));
    await u.clear(screen.getByDisplayValue("/home/ann/Reports"));
    await u.keyboard("{Enter}");
    expect(rows()).toEqual(["/home/ann/Reports"]);
    await u.click(screen.getByRole("button", { name: "Edit" }));
    await u.keyboard("x{Escape}");
    expect(rows()).toEqual(["/home/ann/Reports"]);

    await u.click(screen.getByRole("button", { name: "Edit" }));
    const field = screen.getByDisplayValue("/home/ann/Reports");
    await u.clear(field);
    await u.type(field, "  ~/Inbox  {Enter}");
    await vi.waitFor(() => expect(rows()).toEqual(["/home/ann/Inbox"]));
    expect(stored()).toEqual(["/home/ann/Inbox"]);
    expect(isGrantedPath("/home/ann/Inbox/a")).toBe(true);
    expect(isGrantedPath("/home/ann/Reports/a")).toBe(false);
  });

  it("adds a folder from an edit field, and refuses a protected one with its reason", async () => {
    const u = userEvent.setup();
    mount();
    await u.click(screen.getByRole("button", { name: "Add folder" }));
    const field = screen.getByDisplayValue("~/new-folder");
    expect(field).toHaveFocus();
    await u.clear(field);
    await u.type(field, "~/.ssh{Enter}");
    await vi.waitFor(() => expect(toasts).toEqual([["error", 'Access denied: "/home/ann/.ssh" is a protected system path']]));
    expect(rows()).toEqual([]);

    await u.click(screen.getByRole("button", { name: "Add folder" }));
    await u.clear(screen.getByDisplayValue("~/new-folder"));
    await u.type(screen.getByRole("textbox"), "~/Reports{Enter}");
    await vi.waitFor(() => expect(rows()).toEqual(["/home/ann/Reports"]));
    expect(stored()).toEqual(["/home/ann/Reports"]);
  });
});
