import { useEffect, useState, type ComponentType } from "react";
import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { SplashScreen } from "./splash-screen";

// The providers and routes start loading with the entry, beside the SDK; neither holds up the
// splash.
const appRootModule = import("./app-root");

type Ready = { clerk: Clerk; AppRoot: ComponentType<{ clerk: Clerk }> };
type State = { state: "pending" } | { state: "ready"; ready: Ready } | { state: "failed"; error: unknown };

/**
 * Shows the splash until the sign-in bridge is ready, then the providers and routes; a failure
 * is thrown to the error boundary. The wait is kept out of Suspense, whose reveal of content
 * after a fallback is deliberately delayed.
 */
export function AuthBootstrap({ clerkPromise }: { clerkPromise: Promise<Clerk> }) {
  const [status, setStatus] = useState<State>({ state: "pending" });
  useEffect(() => {
    let current = true;
    Promise.all([clerkPromise, appRootModule]).then(
      ([clerk, module]) => current && setStatus({ state: "ready", ready: { clerk, AppRoot: module.default } }),
      (error: unknown) => current && setStatus({ state: "failed", error }),
    );
    return () => {
      current = false;
    };
  }, [clerkPromise]);

  if (status.state === "failed") throw status.error;
  if (status.state === "pending") return <SplashScreen />;
  const { AppRoot, clerk } = status.ready;
  return <AppRoot clerk={clerk} />;
}
