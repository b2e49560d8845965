import { useEffect, useState, type ComponentType } from "react";
import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { SplashScreen } from "./splash-screen";

// The providers and routes start loading with the entry, beside the SDK; neither holds up the
// splash. Until they and the SDK are ready, a small module of its own paints the sign-in form
// or the shell's frame (./early-screen).
const appRootModule = import("./app-root");
const earlyModule = import("./early-screen");

type Ready = { clerk: Clerk; AppRoot: ComponentType<{ clerk: Clerk }> };
type State = { state: "pending" } | { state: "ready"; ready: Ready } | { state: "failed"; error: unknown };

/**
 * Shows the splash until the sign-in bridge is ready, then the providers and routes; a failure
 * is thrown to the error boundary. The wait is kept out of Suspense, whose reveal of content
 * after a fallback is deliberately delayed.
 */
export function AuthBootstrap({ clerkPromise }: { clerkPromise: Promise<Clerk> }) {
  const [status, setStatus] = useState<State>({ state: "pending" });
  const [Early, setEarly] = useState<ComponentType | null>(null);
  useEffect(() => {
    let current = true;
    earlyModule.then(
      (module) => current && setEarly(() => module.default),
      () => {}, // the splash stays until the full screens are ready
    );
    Promise.all([clerkPromise, appRootModule]).then(
      ([clerk, module]) => current && setStatus({ state: "ready", ready: { clerk, AppRoot: module.default } }),
      (error: unknown) => current && setStatus({ state: "failed", error }),
    );
    return () => {
      current = false;
    };
  }, [clerkPromise]);

  if (status.state === "failed") throw status.error;
  if (status.state === "pending") return Early ? <Early /> : <SplashScreen />;
  const { AppRoot, clerk } = status.ready;
  return <AppRoot clerk={clerk} />;
}
