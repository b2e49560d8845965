import { useState, type ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, useLocation } from "react-router";
import { I18nProvider } from "@/shell/i18n";
import { AuthSdkContext } from "@/signin/sdk-port";
import { fakeSdk } from "@/signin/__tests__/fake-sdk";
import { usePreferencesStore } from "@/pages/preferences";
import { AppRoutes } from "../routes";
import { PAGE_FADE_GRACE_MS } from "../app-shell";

vi.mock("@clerk/react", () => ({ UserButton: () => <div data-testid="user-button" />, useUser: () => ({ user: null }) }));

// The page fade's container as the animation library leaves it when it misses the end of a fade:
// it goes on showing the page it had, whatever comes after.
vi.mock("motion/react", async (importOriginal) => {
  const actual = await importOriginal<typeof import("motion/react")>();
  function StuckPresence({ children }: { children: ReactNode }) {
    const [kept] = useState(children);
    return <>{kept}</>;
  }
  function AnimatePresence(props: Parameters<typeof actual.AnimatePresence>[0]) {
    return props.mode === "wait" ? <StuckPresence>{props.children}</StuckPresence> : <actual.AnimatePresence {...props} />;
  }
  return { ...actual, AnimatePresence };
});

function Where() {
  return <div data-testid="location">{useLocation().pathname}</div>;
}

beforeEach(() => {
  localStorage.setItem("ulmio:interface-locale", "en");
  usePreferencesStore.setState({ completedAt: "2026-01-01T00:00:00.000Z" });
});

describe("the page layer", () => {
  it("shows the current page when a fade never ends", async () => {
    render(
      <I18nProvider>
        <AuthSdkContext.Provider value={fakeSdk({ isLoaded: true, isSignedIn: true })}>
          <MemoryRouter initialEntries={["/"]}>
            <AppRoutes />
            <Where />
          </MemoryRouter>
        </AuthSdkContext.Provider>
      </I18nProvider>,
    );
    const shown = () => document.querySelector('[data-slot="page-layer"] > [data-page-group]')?.getAttribute("data-page-group");
    await waitFor(() => expect(shown()).toBe(""));
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: "Research" }));
    await waitFor(() => expect(screen.getByTestId("location").textContent).toBe("/research"));
    expect(shown()).toBe("");
    await waitFor(() => expect(shown()).toBe("research"), { timeout: PAGE_FADE_GRACE_MS * 5 });
  });
});
