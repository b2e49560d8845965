import { lazy, use } from "react";
import type { Clerk } from "@clerk/clerk-js/no-rhc";

// The providers and routes load beside the SDK, after the splash has painted.
const AppRoot = lazy(() => import("./app-root"));

/** Suspends until the sign-in bridge is ready; a failure reaches the error boundary. */
export function AuthBootstrap({ clerkPromise }: { clerkPromise: Promise<Clerk> }) {
  const clerk = use(clerkPromise);
  return <AppRoot clerk={clerk} />;
}
