import { beforeEach, describe, expect, it } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { I18nProvider } from "@/shell/i18n";
import { usePreferencesStore, DefaultPreferences } from "@/pages/preferences";
import { OnboardingScreen } from "../onboarding-screen";

function Where() {
  const { pathname, search } = useLocation();
  return <div data-testid="location">{pathname + search}</div>;
}

function renderAt(path: string) {
  return render(
    <I18nProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/onboarding" element={<OnboardingScreen />} />
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </MemoryRouter>
    </I18nProvider>,
  );
}

const location = () => screen.getByTestId("location").textContent;
const prefs = () => usePreferencesStore.getState();

// The slider measures itself; jsdom has no layout.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

beforeEach(() => {
  localStorage.setItem("ulmio:interface-locale", "en");
  usePreferencesStore.setState({ ...DefaultPreferences, preferredIntegrations: [], completedAt: undefined });
});

// Many clicks through Radix parts: slow under a full parallel run.
describe("OnboardingScreen", { timeout: 30_000 }, () => {
  it("skipping on the first step keeps the choices made, records completion and goes home", async () => {
    const u = userEvent.setup();
    renderAt("/onboarding");
    expect(screen.getByText("First run")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Back" })).toBeDisabled();
    await u.click(screen.getByRole("button", { name: "Polish" }));
    expect(prefs().language).toBe("pl");
    await u.click(screen.getByRole("button", { name: "Skip setup" }));
    await waitFor(() => expect(location()).toBe("/"));
    expect(prefs()).toMatchObject({ language: "pl", skippedIntegrations: true });
    expect(prefs().completedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("walks the four steps and finishes", async () => {
    const u = userEvent.setup();
    renderAt("/onboarding");
    const step = () => screen.getByTestId("onboarding-step").textContent;
    expect(step()).toBe("1/4");
    await u.click(screen.getByRole("button", { name: "Continue" }));
    expect(step()).toBe("2/4");
    expect(screen.getByText("How should Ulmio answer?")).toBeInTheDocument();
    await u.click(screen.getByRole("radio", { name: /Technical/ }));
    expect(prefs().answerStyle).toBe("technical");
    await u.click(screen.getByRole("radio", { name: /Technical/ }));
    expect(prefs().answerStyle).toBe("technical");
    await u.click(screen.getByRole("button", { name: "Continue" }));
    await u.click(screen.getByRole("button", { name: /Onyx/ }));
    expect(prefs().voice).toBe("onyx");
    expect(screen.getByText("1.00x")).toBeInTheDocument();
    await u.click(screen.getByRole("button", { name: "Continue" }));
    expect(step()).toBe("4/4");
    await u.click(screen.getByRole("button", { name: "Select github" }));
    expect(prefs().preferredIntegrations).toEqual(["github"]);
    await u.click(screen.getByRole("button", { name: "Finish setup" }));
    await waitFor(() => expect(location()).toBe("/"));
    expect(prefs().skippedIntegrations).toBe(false);
    expect(prefs().completedAt).toBeDefined();
  });

  it("in edit mode closes to the settings without touching the completion, and finishes there too", async () => {
    const u = userEvent.setup();
    usePreferencesStore.setState({ completedAt: "2026-01-01T00:00:00.000Z", language: "xx" });
    const view = renderAt("/onboarding?mode=edit");
    expect(screen.getByText("Personalization")).toBeInTheDocument();
    expect(screen.getByText("Tune Ulmio")).toBeInTheDocument();
    expect(screen.getByText("XX")).toBeInTheDocument();
    expect(screen.queryAllByRole("button", { pressed: true })).toHaveLength(0);
    await u.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(location()).toBe("/settings"));
    expect(prefs().completedAt).toBe("2026-01-01T00:00:00.000Z");
    view.unmount();

    renderAt("/onboarding?mode=edit");
    for (let i = 0; i < 3; i++) await u.click(screen.getByRole("button", { name: "Continue" }));
    await u.click(screen.getByRole("button", { name: "Finish setup" }));
    await waitFor(() => expect(location()).toBe("/settings"));
    expect(prefs().completedAt).not.toBe("2026-01-01T00:00:00.000Z");
  });
});
