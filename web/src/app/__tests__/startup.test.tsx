import { Suspense } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nProvider } from "@/shell/i18n";
import { AppErrorBoundary } from "../app-error-boundary";
import { AuthBootstrap } from "../auth-bootstrap";
import { SplashScreen } from "../splash-screen";
import { ThemeProvider, useTheme } from "@/shell/theme";
import { usePreferencesStore } from "@/pages/preferences";

const initClerkPlugin = vi.fn();
vi.mock("@/signin/plugin", () => ({ initClerkPlugin }));

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  document.documentElement.className = "";
});

function entry(promise: Promise<never>) {
  return render(
    <I18nProvider>
      <AppErrorBoundary>
        <Suspense fallback={<SplashScreen />}>
          <AuthBootstrap clerkPromise={promise} />
        </Suspense>
      </AppErrorBoundary>
    </I18nProvider>,
  );
}

describe("start-up", () => {
  it("shows the splash while the sign-in bridge starts, then the error screen when it fails", async () => {
    localStorage.setItem("ulmio:interface-locale", "en");
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { startClerk, INIT_FAILED_MESSAGE } = await import("@/signin/ready");
    initClerkPlugin.mockRejectedValue("Failed to load Clerk client");
    let settle!: () => void;
    const gate = new Promise<void>((resolve) => (settle = resolve));
    const ready = gate.then(() => startClerk());
    ready.catch(() => {});
    entry(ready as Promise<never>);
    expect(screen.getByAltText("Ulmio")).toBeInTheDocument();
    await act(async () => {
      settle();
      await ready.catch(() => {});
    });
    expect(await screen.findByText("Failed to initialize")).toBeInTheDocument();
    expect(screen.getByText("Check your connection, then restart Ulmio.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Try again" })).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith("[ulmio] Authentication initialization failed");
    await expect(ready).rejects.toThrow(INIT_FAILED_MESSAGE);
  });
});

describe("the first screen while the sign-in SDK loads", () => {
  // Loading the early screen's modules the first time is slow on a busy machine; it is not
  // what these tests look at.
  beforeAll(async () => {
    await import("../early-screen");
  }, 120000);

  async function freshEntry(signedInBefore: string | null) {
    localStorage.setItem("ulmio:interface-locale", "en");
    if (signedInBefore !== null) localStorage.setItem("ulmio:signed-in", signedInBefore);
    entry(new Promise<never>(() => {}));
    // The early screen is a module of its own: wait until it has loaded and rendered.
    await act(async () => {
      await import("../early-screen");
    });
  }

  it.each([
    ["never signed in", null],
    ["signed out at the last run", "false"],
  ])("is the sign-in form for a user %s", async (_who, stored) => {
    await freshEntry(stored);
    expect(await screen.findByLabelText("Email address")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Sign in" })).toBeInTheDocument();
  });

  it("is the shell's navigation bar for a user signed in at the last run, the splash during the first-run setup", async () => {
    usePreferencesStore.setState({ completedAt: "2026-01-01T00:00:00.000Z" });
    await freshEntry("true");
    expect(await screen.findByRole("navigation", { name: "Main navigation" })).toBeInTheDocument();
    expect(screen.queryByLabelText("Email address")).not.toBeInTheDocument();
    cleanup();

    usePreferencesStore.setState({ completedAt: undefined });
    await freshEntry("true");
    expect(screen.getByAltText("Ulmio")).toBeInTheDocument();
    expect(screen.queryByRole("navigation")).not.toBeInTheDocument();
  });
});

describe("the theme", () => {
  function Switcher() {
    const { theme, setTheme } = useTheme();
    return (
      <button type="button" onClick={() => setTheme("dark")}>
        {theme}
      </button>
    );
  }

  it("starts from the stored value (system by default) and stores a change, with the class on the root", async () => {
    render(
      <ThemeProvider>
        <Switcher />
      </ThemeProvider>,
    );
    expect(screen.getByRole("button")).toHaveTextContent("system");
    expect(document.documentElement).toHaveClass("light");
    await userEvent.click(screen.getByRole("button"));
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(document.documentElement).toHaveClass("dark");
    expect(document.documentElement).not.toHaveClass("light");
  });
});
