import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, waitFor } from "@testing-library/react";
import { I18nProvider } from "@/shell/i18n";

const shell = vi.hoisted(() => ({
  inShell: true,
  calls: [] as Array<{ enabled: boolean; settle: (error?: unknown) => void }>,
  closedHandlers: new Set<() => void>(),
  toasts: [] as string[],
}));

vi.mock("@/shell/api/core", () => ({ isShell: () => shell.inShell }));
vi.mock("@/shell/api/commands", () => ({
  setCompanionEnabled: (enabled: boolean) =>
    new Promise<null>((resolve, reject) => {
      shell.calls.push({ enabled, settle: (error) => (error === undefined ? resolve(null) : reject(error)) });
    }),
}));
vi.mock("@/shell/api/event", () => ({
  listen: async (_event: string, handler: () => void) => {
    shell.closedHandlers.add(handler);
    return () => shell.closedHandlers.delete(handler);
  },
}));
vi.mock("@/shell/toaster", () => ({ toast: { error: (text: string) => shell.toasts.push(text) } }));

import { CompanionController } from "../controller";
import { COMPANION_PREFERENCES_KEY, useCompanionPreferencesStore } from "../preferences";

const enabled = () => useCompanionPreferencesStore.getState().enabled;
const setEnabled = (value: boolean) => act(() => useCompanionPreferencesStore.getState().setEnabled(value));
const lastCall = () => shell.calls[shell.calls.length - 1];
const settle = async (error?: unknown) => {
  await act(async () => lastCall().settle(error));
};

function mount() {
  return render(
    <I18nProvider>
      <CompanionController />
    </I18nProvider>,
  );
}

beforeEach(() => {
  localStorage.setItem("ulmio:interface-locale", "en");
  shell.inShell = true;
  shell.calls = [];
  shell.closedHandlers.clear();
  shell.toasts = [];
  useCompanionPreferencesStore.setState({ enabled: false });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("CompanionController", () => {
  it("opens the companion at mount when the stored preference is on, and stores changes", async () => {
    useCompanionPreferencesStore.setState({ enabled: true });
    mount();
    expect(shell.calls.map((c) => c.enabled)).toEqual([true]);
    await settle();
    setEnabled(false);
    expect(shell.calls.map((c) => c.enabled)).toEqual([true, false]);
    expect(JSON.parse(localStorage.getItem(COMPANION_PREFERENCES_KEY)!)).toEqual({
      state: { enabled: false },
      version: 0,
    });
  });

  it("turns the preference off when the companion closes itself; nothing more when already off", async () => {
    useCompanionPreferencesStore.setState({ enabled: true });
    mount();
    await settle();
    await waitFor(() => expect(shell.closedHandlers.size).toBe(1));
    act(() => shell.closedHandlers.forEach((h) => h()));
    expect(enabled()).toBe(false);
    expect(shell.calls.map((c) => c.enabled)).toEqual([true, false]);
    await settle();
    act(() => shell.closedHandlers.forEach((h) => h()));
    expect(shell.calls).toHaveLength(2);
  });

  it("switches back off and toasts once per failed attempt", async () => {
    mount();
    await settle();
    for (const attempt of [1, 2]) {
      setEnabled(true);
      await settle("No primary display is available");
      expect(enabled()).toBe(false);
      expect(lastCall().enabled).toBe(false);
      await settle();
      expect(shell.toasts).toHaveLength(attempt);
    }
    expect(shell.toasts[0]).toBe("Couldn’t update the desktop companion.");
    expect(console.error).toHaveBeenCalledWith("[companion] Failed to update companion window", "No primary display is available");
  });

  it("does not toast a repeated failure while its text is remembered, and only logs failed disabling", async () => {
    mount();
    await settle();
    setEnabled(true);
    await settle(new Error("cannot"));
    await settle(new Error("disable failed too")); // the disabling call fails: text stays remembered
    setEnabled(true);
    await settle(new Error("cannot"));
    expect(shell.toasts).toHaveLength(1);
    expect(enabled()).toBe(false);
  });

  it("ignores the outcome of a superseded call", async () => {
    mount();
    await settle();
    setEnabled(true);
    const first = lastCall();
    setEnabled(false);
    await act(async () => first.settle("late failure"));
    expect(shell.toasts).toHaveLength(0);
    expect(shell.calls.map((c) => c.enabled)).toEqual([false, true, false]);
  });

  it("does nothing outside the desktop shell", () => {
    shell.inShell = false;
    useCompanionPreferencesStore.setState({ enabled: true });
    mount();
    setEnabled(false);
    expect(shell.calls).toHaveLength(0);
    expect(shell.closedHandlers.size).toBe(0);
  });
});
