import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { I18nProvider } from "@/shell/i18n";
import { ThemeProvider } from "@/shell/theme";
import { AuthSdkContext } from "@/signin/sdk-port";
import { fakeSdk } from "@/signin/__tests__/fake-sdk";
import { usePreferencesStore } from "@/pages/preferences";
import { AppRoutes } from "../routes";

// WebKit keeps every browser (Web Animations) animation whose element has gone, with what its
// callbacks reach, for the life of the page; the animation library hands opacity and transform
// animations to the browser unless the component takes an update callback. The window stays
// open all day, so nothing that comes and goes with navigation may start one.

vi.mock("@clerk/react", () => ({ UserButton: () => <div data-testid="user-button" />, useUser: () => ({ user: null }) }));

globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

// jsdom has no Web Animations; a stand-in that finishes at once, so that the library would use it.
const started: string[] = [];
const hadAnimate = Object.hasOwnProperty.call(Element.prototype, "animate");
beforeAll(() => {
  Element.prototype.animate = function (this: Element) {
    started.push(this.getAttribute("data-slot") ?? this.tagName.toLowerCase());
    const animation = {
      playState: "finished",
      currentTime: 0,
      playbackRate: 1,
      startTime: 0,
      effect: { getComputedTiming: () => ({ duration: 0 }), updateTiming() {} },
      onfinish: null as null | (() => void),
      finished: Promise.resolve(),
      cancel() {},
      pause() {},
      play() {},
      finish() {},
      commitStyles() {},
    };
    queueMicrotask(() => animation.onfinish?.());
    return animation as unknown as Animation;
  };
});
afterAll(() => {
  if (!hadAnimate) delete (Element.prototype as { animate?: unknown }).animate;
});

function renderAt(path: string) {
  return render(
    <I18nProvider>
      <ThemeProvider>
        <AuthSdkContext.Provider value={fakeSdk({ isLoaded: true, isSignedIn: true })}>
          <MemoryRouter initialEntries={[path]}>
            <AppRoutes />
          </MemoryRouter>
        </AuthSdkContext.Provider>
      </ThemeProvider>
    </I18nProvider>,
  );
}

// The screen shown, and every element the library animates in the page layer at full opacity.
const settled = (ready: () => Element | null) => {
  expect(ready()).not.toBeNull();
  const layer = document.querySelector('[data-slot="page-layer"]');
  for (const element of layer?.querySelectorAll<HTMLElement>('[style*="opacity"]') ?? []) expect(element.style.opacity).toBe("1");
};
const slot = (name: string) => () => document.querySelector(`[data-slot="page-layer"] [data-slot="${name}"]`);

beforeEach(() => {
  started.length = 0;
  localStorage.setItem("ulmio:interface-locale", "en");
  usePreferencesStore.setState({ completedAt: "2026-01-01T00:00:00.000Z" });
});

describe("screens coming and going start no browser animation", () => {
  it.each([
    { what: "the page fade and the bar's pill", from: "/zz1", press: "Research", ready: slot("mode-pill") },
    { what: "the settings cards rising in", from: "/zz1", press: "Settings", ready: slot("theme-underline") },
    { what: "the onboarding's cards and its step change", from: "/onboarding", press: "Continue", ready: () => screen.queryByText("2/4") },
  ])("$what", async ({ from, press, ready }) => {
    if (from === "/onboarding") usePreferencesStore.setState({ completedAt: undefined });
    renderAt(from);
    const u = userEvent.setup();
    // The screen's code loads first; on a busy machine that may take a while.
    await u.click(await screen.findByRole("button", { name: press }, { timeout: 30_000 }));
    await waitFor(() => settled(ready), { timeout: 30_000 });
    expect(started).toEqual([]);
  });
});
