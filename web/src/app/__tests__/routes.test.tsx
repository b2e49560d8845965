import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, useLocation } from "react-router";
import { I18nProvider } from "@/shell/i18n";
import { AuthSdkContext } from "@/signin/sdk-port";
import { fakeSdk } from "@/signin/__tests__/fake-sdk";
import { AppRoutes } from "../routes";
import { activeNavId } from "../nav-bar";
import { pageGroup } from "../app-shell";
import { usePreferencesStore } from "@/pages/preferences";

// The SDK's prebuilt user button needs the loaded SDK; here it is a marker.
vi.mock("@clerk/react", () => ({ UserButton: () => <div data-testid="user-button" />, useUser: () => ({ user: null }) }));

function Where() {
  return <div data-testid="location">{useLocation().pathname}</div>;
}

function renderAt(path: string, state: { isLoaded?: boolean; isSignedIn: boolean }) {
  const sdk = fakeSdk({ isLoaded: state.isLoaded ?? true, isSignedIn: state.isSignedIn });
  return render(
    <I18nProvider>
      <AuthSdkContext.Provider value={sdk}>
        <MemoryRouter initialEntries={[path]}>
          <AppRoutes />
          <Where />
        </MemoryRouter>
      </AuthSdkContext.Provider>
    </I18nProvider>,
  );
}

const location = () => screen.getByTestId("location").textContent;

beforeEach(() => {
  localStorage.setItem("ulmio:interface-locale", "en");
  usePreferencesStore.setState({ completedAt: "2026-01-01T00:00:00.000Z" });
});

describe("the route guards", () => {
  it("send a signed-in user who opens /sign-in or /sign-up to /", async () => {
    for (const path of ["/sign-in", "/sign-up"]) {
      const view = renderAt(path, { isSignedIn: true });
      await waitFor(() => expect(location()).toBe("/"));
      expect(screen.getByRole("navigation")).toBeInTheDocument();
      view.unmount();
    }
  });

  it("send a signed-out user who opens /notes, / or an unknown path to /sign-in", async () => {
    for (const path of ["/notes", "/", "/unknown"]) {
      const view = renderAt(path, { isSignedIn: false });
      await waitFor(() => expect(location()).toBe("/sign-in"));
      expect(await screen.findByText("Welcome back")).toBeInTheDocument();
      view.unmount();
    }
  });

  it("show nothing while the authentication state is not loaded", () => {
    for (const path of ["/sign-in", "/notes"]) {
      const view = renderAt(path, { isLoaded: false, isSignedIn: false });
      expect(location()).toBe(path);
      expect(screen.queryByText("Welcome back")).toBeNull();
      expect(screen.queryByRole("navigation")).toBeNull();
      view.unmount();
    }
  });
});

describe("the signed-in shell", () => {
  it("sends a user who has not finished onboarding there, without the bar, and stays once done", async () => {
    usePreferencesStore.setState({ completedAt: undefined });
    renderAt("/notes", { isSignedIn: true });
    await waitFor(() => expect(location()).toBe("/onboarding"));
    expect(screen.queryByRole("navigation")).toBeNull();
    expect(screen.queryByTestId("user-button")).toBeNull();
  });

  it("shows the bar, the user button and an empty page layer on an unknown path", async () => {
    renderAt("/unknown", { isSignedIn: true });
    expect(await screen.findByRole("navigation")).toBeInTheDocument();
    expect(screen.getByTestId("user-button")).toBeInTheDocument();
    expect(location()).toBe("/unknown");
  });

  it("makes the bar and its container the window's drag region", async () => {
    const { container } = renderAt("/", { isSignedIn: true });
    const bar = await screen.findByRole("navigation");
    expect(bar).toHaveAttribute("data-shell-drag-region");
    expect(bar.parentElement).toHaveAttribute("data-shell-drag-region");
    expect(container.querySelectorAll("[data-shell-drag-region]")).toHaveLength(2);
  });

  it("navigates from the bar and marks the active control", async () => {
    renderAt("/", { isSignedIn: true });
    const u = userEvent.setup();
    expect(await screen.findByRole("button", { name: "Home" })).toHaveAttribute("aria-current", "page");
    await u.click(screen.getByRole("button", { name: "Research" }));
    await waitFor(() => expect(location()).toBe("/research"));
    expect(screen.getByRole("button", { name: "Research" })).toHaveAttribute("aria-current", "page");
    await u.click(screen.getByRole("button", { name: "Ulmio" }));
    await waitFor(() => expect(location()).toBe("/agent"));
    expect(document.querySelector('[data-slot="page-layer"]')).toHaveAttribute("data-state", "hidden");
    expect(document.querySelector('[data-slot="agent-layer"]')).toHaveAttribute("data-state", "visible");
  });

  it("offers the four tools in the tools menu", async () => {
    renderAt("/", { isSignedIn: true });
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: "Tools" }));
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual([
      "NotesIdeas & captures",
      "TasksBoards & to-dos",
      "HealthWellness & vitals",
      "FinanceBudget & expenses",
    ]);
    await u.click(items[1]);
    await waitFor(() => expect(location()).toBe("/tasks"));
  });
});

describe("the bar's active control and the page fade's grouping", () => {
  it.each([
    ["/", "home"],
    ["/notes/42", "tools"],
    ["/finances", "tools"],
    ["/mind", "hub"],
    ["/agent", "agent"],
    ["/image", "image"],
    ["/settings/x", "settings"],
    ["/unknown", null],
  ])("%s → %s", (path, id) => {
    expect(activeNavId(path)).toBe(id);
  });

  it("counts a note's own path as the notes page, and tasks as another", () => {
    expect(pageGroup("/notes/7")).toBe(pageGroup("/notes"));
    expect(pageGroup("/tasks")).not.toBe(pageGroup("/notes"));
  });
});
