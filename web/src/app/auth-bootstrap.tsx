import { useEffect, useMemo, useState, useSyncExternalStore, type ComponentType } from "react";
import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { firstScreenPainted, firstScreenRendered, noFirstScreen } from "@/shell/first-screen";
import { loadLanguage, useI18n } from "@/shell/i18n";
import { wasSignedIn } from "@/signin/early";
import { SplashScreen } from "./splash-screen";

// Until the providers, routes and SDK are ready, a small module of its own paints the sign-in
// form (./early-sign-in) or, for a user signed in at the last run, the shell's frame
// (./early-shell). It is asked for first, as the entry runs; the providers and routes, like the
// SDK, once it has painted. The user's language's texts are asked for beside it, and each screen
// waits for them, so none shows in English first.
const earlySignIn = () => import("./early-sign-in");
const earlyShell = () => import("./early-shell");
const earlyModule = () => (wasSignedIn() ? earlyShell() : earlySignIn());
void earlyModule().catch(() => {});
const appRootModule = firstScreenPainted.then(() => import("./app-root"));

/**
 * Whether a pointer is pressed on the page. A click reaches the element that both the press
 * and the release landed on; when the pressed element leaves the page in between, the browser
 * sends no click at all. So the early screen stays while a pointer is pressed, and the release
 * is told only after its click: a click made across the swap takes effect on the early screen,
 * which hands its result over (the draft, the step, the location).
 */
function watchPresses() {
  const pressed = new Set<number>();
  const listeners = new Set<() => void>();
  const tell = () => listeners.forEach((listener) => listener());
  const release = (pointerId?: number) => {
    if (pointerId === undefined) pressed.clear();
    else pressed.delete(pointerId);
    // The click follows the release within the same input event.
    if (pressed.size === 0) setTimeout(tell, 0);
  };
  const down = (e: PointerEvent) => {
    pressed.add(e.pointerId);
    tell();
  };
  const up = (e: PointerEvent) => release(e.pointerId);
  // A release outside the window may never reach the page.
  const blur = () => release();
  return {
    pressing: () => pressed.size > 0,
    subscribe: (listener: () => void) => {
      if (listeners.size === 0) {
        window.addEventListener("pointerdown", down, true);
        window.addEventListener("pointerup", up, true);
        window.addEventListener("pointercancel", up, true);
        window.addEventListener("blur", blur);
      }
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
        if (listeners.size > 0) return;
        window.removeEventListener("pointerdown", down, true);
        window.removeEventListener("pointerup", up, true);
        window.removeEventListener("pointercancel", up, true);
        window.removeEventListener("blur", blur);
        pressed.clear();
      };
    },
  };
}

const watchNothing = () => () => {};
const notPressing = () => false;

type Ready = { clerk: Clerk; AppRoot: ComponentType<{ clerk: Clerk }> };
type State = { state: "pending" } | { state: "ready"; ready: Ready } | { state: "failed"; error: unknown };

/**
 * Shows the splash until the sign-in bridge is ready, then the providers and routes; a failure
 * is thrown to the error boundary. The wait is kept out of Suspense, whose reveal of content
 * after a fallback is deliberately delayed.
 */
export function AuthBootstrap({ clerkPromise }: { clerkPromise: Promise<Clerk> }) {
  const { locale } = useI18n();
  const [textsReady] = useState(() => loadLanguage(locale));
  const [status, setStatus] = useState<State>({ state: "pending" });
  const [Early, setEarly] = useState<ComponentType | null>(null);
  const [presses] = useState(watchPresses);
  const [swapped, setSwapped] = useState(false);
  // Read as the swap renders: a press may come between the SDK's readiness and that render.
  const pressing = useSyncExternalStore(swapped ? watchNothing : presses.subscribe, swapped ? notPressing : presses.pressing);
  useEffect(() => {
    let current = true;
    Promise.all([earlyModule(), textsReady]).then(
      ([module]) => current && setEarly(() => module.default),
      noFirstScreen, // the splash stays until the full screens are ready
    );
    // The texts never fail (English stands in); a start-up error's screen waits for them too.
    Promise.all([clerkPromise, appRootModule])
      .then(([clerk, module]) => module.firstPagesReady(clerk).then(() => [clerk, module] as const))
      .finally(() => textsReady)
      .then(
        ([clerk, module]) => current && setStatus({ state: "ready", ready: { clerk, AppRoot: module.default } }),
        (error: unknown) => current && setStatus({ state: "failed", error }),
      );
    return () => {
      current = false;
    };
  }, [clerkPromise, textsReady]);
  // One element: the render that stops the watch leaves the full screens as they are.
  const full = useMemo(() => (status.state === "ready" ? <status.ready.AppRoot clerk={status.ready.clerk} /> : null), [status]);
  const showFull = full !== null && !(pressing && Early);
  useEffect(() => {
    if (showFull) setSwapped(true);
  }, [showFull]);
  useEffect(() => {
    if (Early) firstScreenRendered();
  }, [Early]);

  if (status.state === "failed") throw status.error;
  if (!showFull) return Early ? <Early /> : <SplashScreen />;
  return full;
}
