import { Suspense } from "react";
import { BrowserRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nProvider, loadLanguage } from "@/shell/i18n";
import { AppErrorBoundary } from "../app-error-boundary";
import { AuthBootstrap } from "../auth-bootstrap";
import { SplashScreen } from "../splash-screen";
import { ThemeProvider, useTheme } from "@/shell/theme";
import { usePreferencesStore } from "@/pages/preferences";

const initClerkPlugin = vi.fn();
vi.mock("@/signin/plugin", () => ({ initClerkPlugin }));

// The Polish and Russian texts arrive when a test lets them; the Korean ones cannot be fetched.
const chunks = vi.hoisted(() => {
  const gate = () => {
    let open!: () => void;
    const arrived = new Promise<void>((resolve) => (open = resolve));
    return { arrived, open: () => open() };
  };
  return { pl: gate(), ru: gate() };
});
vi.mock("@/shell/i18n/tables/pl", async (importOriginal) => {
  await chunks.pl.arrived;
  return importOriginal();
});
vi.mock("@/shell/i18n/tables/ru", async (importOriginal) => {
  await chunks.ru.arrived;
  return importOriginal();
});
vi.mock("@/shell/i18n/tables/ko", () => {
  throw new TypeError("Failed to fetch dynamically imported module");
});

// The full screens, as the app's root serves them once the SDK has loaded: the sign-in and
// sign-up pages on a loaded SDK, and where the router is. Their pages loaded on demand are in
// when `pagesArrive` is called.
const pages = vi.hoisted(() => {
  let arrive = () => {};
  let ready = Promise.resolve();
  return {
    hold: () => {
      ready = new Promise<void>((resolve) => (arrive = resolve));
    },
    arrive: () => arrive(),
    ready: vi.fn(() => ready),
  };
});
vi.mock("../app-root", async () => {
  const { AuthSdkContext } = await import("@/signin/sdk-port");
  const { SignInPage } = await import("@/signin/sign-in-page");
  const { SignUpPage } = await import("@/signin/sign-up-page");
  const { fakeSdk } = await import("@/signin/__tests__/fake-sdk");
  function Where() {
    return <div data-testid="full-screen">{useLocation().pathname}</div>;
  }
  return {
    firstPagesReady: () => pages.ready(),
    default: function FullScreens() {
      return (
        <AuthSdkContext.Provider value={fakeSdk()}>
          <BrowserRouter>
            <Routes>
              <Route path="/sign-up" element={<SignUpPage />} />
              <Route path="*" element={<SignInPage />} />
            </Routes>
            <Where />
          </BrowserRouter>
        </AuthSdkContext.Provider>
      );
    },
  };
});

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  document.documentElement.className = "";
});

function entry(promise: Promise<unknown>) {
  return render(
    <I18nProvider>
      <AppErrorBoundary>
        <Suspense fallback={<SplashScreen />}>
          <AuthBootstrap clerkPromise={promise as Promise<never>} />
        </Suspense>
      </AppErrorBoundary>
    </I18nProvider>,
  );
}

// Loading the early screen's modules the first time is slow on a busy machine; it is not what
// these tests look at.
beforeAll(async () => {
  await Promise.all([import("../early-sign-in"), import("../early-shell")]);
}, 120000);

async function freshEntry(signedInBefore: string | null, sdk: Promise<unknown> = new Promise<never>(() => {}), language = "en") {
  localStorage.setItem("ulmio:interface-locale", language);
  if (signedInBefore !== null) localStorage.setItem("ulmio:signed-in", signedInBefore);
  entry(sdk);
  // The early screen is a module of its own: wait until it has loaded and rendered.
  await act(async () => {
    await Promise.all([import("../early-sign-in"), import("../early-shell")]);
  });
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
    entry(ready);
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

describe("the swap to the full screens", () => {
  const splash = () => document.querySelector("[data-slot=splash-screen]");
  afterEach(() => pages.arrive());

  it("keeps the early sign-in form until the full screens' pages are in, with no splash between", async () => {
    pages.hold();
    let loaded!: (value: unknown) => void;
    await freshEntry(null, new Promise((resolve) => (loaded = resolve)));
    pages.ready.mockClear();
    await act(async () => loaded({}));
    await vi.waitFor(() => expect(pages.ready).toHaveBeenCalled());
    // What the pages' arrival would set off has run by the next task.
    await act(() => new Promise((next) => setTimeout(next, 0)));
    expect(screen.queryByTestId("full-screen")).not.toBeInTheDocument();
    expect(splash()).toBeNull();
    expect(screen.getByLabelText("Email address")).toBeInTheDocument();

    await act(async () => pages.arrive());
    expect(await screen.findByTestId("full-screen")).toBeInTheDocument();
    expect(splash()).toBeNull();
  });
});

describe("the first screen in the user's language", () => {
  it.each([
    {
      screen: "sign-in form",
      language: "pl",
      signedIn: null,
      english: () => screen.queryByLabelText("Email address"),
      translated: () => screen.findByLabelText("Adres e-mail"),
    },
    {
      screen: "navigation bar",
      language: "ru",
      signedIn: "true",
      english: () => screen.queryByRole("navigation", { name: "Main navigation" }),
      translated: () => screen.findByRole("navigation", { name: "Основная навигация" }),
    },
  ] as const)("the $screen waits on the splash for the $language texts, never showing English", async (c) => {
    usePreferencesStore.setState({ completedAt: "2026-01-01T00:00:00.000Z" });
    await freshEntry(c.signedIn, undefined, c.language);
    // The early screen's module is in; its texts are not.
    expect(screen.getByAltText("Ulmio")).toBeInTheDocument();
    expect(c.english()).not.toBeInTheDocument();

    await act(async () => {
      chunks[c.language].open();
      await loadLanguage(c.language);
    });
    expect(await c.translated()).toBeInTheDocument();
    expect(c.english()).not.toBeInTheDocument();
    expect(document.documentElement).toHaveAttribute("lang", c.language);
  });

  it("is in English when the chosen language's texts cannot be loaded", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await freshEntry(null, undefined, "ko");
    await act(() => loadLanguage("ko"));
    expect(await screen.findByLabelText("Email address")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Sign in" })).toBeInTheDocument();
    expect(console.warn).toHaveBeenCalled();
  });
});

describe("a click on the early screen while the full one takes over", () => {
  afterEach(() => window.history.replaceState(null, "", "/"));

  /**
   * A press on `pressed` at a moment `meanwhile` chooses, then the release where the press was, as the browser
   * delivers them: the click goes to the element that holds both the pressed element and the one
   * now under the pointer, and to none when the pressed one has left the page.
   */
  async function pressAcross(pressed: HTMLElement, meanwhile: (press: () => void) => Promise<void>, under: () => HTMLElement) {
    await meanwhile(() => {
      fireEvent.pointerDown(pressed, { pointerId: 1 });
      fireEvent.mouseDown(pressed);
    });
    const target = under();
    fireEvent.pointerUp(target, { pointerId: 1 });
    fireEvent.mouseUp(target);
    if (!pressed.isConnected) return;
    let common: Node | null = pressed;
    while (common && !common.contains(target)) common = common.parentNode;
    if (common instanceof HTMLElement) fireEvent.click(common);
  }

  const controls = [
    {
      what: "Forgot password?",
      control: () => screen.getByRole("button", { name: "Forgot password?" }),
      effect: async () => expect(await screen.findByRole("button", { name: "Send reset code" })).toBeInTheDocument(),
    },
    {
      what: "Create account",
      control: () => screen.getByRole("link", { name: "Create account" }),
      effect: async () => expect(await screen.findByRole("heading", { name: "Create your account" })).toBeInTheDocument(),
    },
  ];
  // The SDK may be ready before the press, with the swap not yet rendered, or while the button
  // is held; either way the swap must not take the pressed element away.
  const moments = [
    {
      moment: "the SDK gets ready while the button is held",
      press: async (pressIt: () => void, ready: () => void) => {
        pressIt();
        await act(async () => ready());
      },
    },
    {
      moment: "the press comes after the SDK is ready, before the swap renders",
      press: async (pressIt: () => void, ready: () => void) => {
        await act(async () => {
          ready();
          // Inside act nothing renders: the bootstrap has asked for the swap by the next task.
          await new Promise((next) => setTimeout(next, 0));
          pressIt();
        });
      },
    },
  ];

  it.each(controls.flatMap((c) => moments.map((m) => ({ ...c, ...m }))))(
    "a click on $what takes effect when $moment",
    async ({ control, effect, press }) => {
      let loaded!: (value: unknown) => void;
      await freshEntry(null, new Promise((resolve) => (loaded = resolve)));
      const pressed = control();
      let under: HTMLElement | null = null;
      await pressAcross(
        pressed,
        async (pressIt) => {
          await press(pressIt, () => loaded({}));
          await act(async () => {});
        },
        // The release lands where the press did: the same control, on whichever screen is up.
        () => (under = control()),
      );
      expect(under).toBe(pressed);
      expect(await screen.findByTestId("full-screen")).toBeInTheDocument();
      await effect();
    },
  );

  it("comes once a press ends, also a cancelled one", async () => {
    let loaded!: (value: unknown) => void;
    await freshEntry(null, new Promise((resolve) => (loaded = resolve)));
    const field = screen.getByLabelText("Email address");
    fireEvent.pointerDown(field, { pointerId: 1 });
    await act(async () => loaded({}));
    expect(screen.queryByTestId("full-screen")).not.toBeInTheDocument();
    fireEvent.pointerCancel(field, { pointerId: 1 });
    expect(await screen.findByTestId("full-screen")).toBeInTheDocument();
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
