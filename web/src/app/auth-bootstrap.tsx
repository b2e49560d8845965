import { lazy } from "react";
import type { Clerk } from "@clerk/clerk-js/no-rhc";

// The providers and routes load beside the SDK, after the splash has painted.
const AppRoot = lazy(() => import("./app-root"));

type Settled<T> = { state: "pending"; wait: Promise<void> } | { state: "done"; value: T } | { state: "failed"; error: unknown };
const tracked = new WeakMap<Promise<unknown>, Settled<unknown>>();

/** The promise's value; suspends while it is pending and throws its error once it failed. */
function read<T>(promise: Promise<T>): T {
  let entry = tracked.get(promise) as Settled<T> | undefined;
  if (!entry) {
    const wait = promise.then(
      (value) => void tracked.set(promise, { state: "done", value }),
      (error: unknown) => void tracked.set(promise, { state: "failed", error }),
    );
    entry = { state: "pending", wait };
    tracked.set(promise, entry);
  }
  if (entry.state === "pending") throw entry.wait;
  if (entry.state === "failed") throw entry.error;
  return entry.value;
}

/** Suspends until the sign-in bridge is ready; a failure reaches the error boundary. */
export function AuthBootstrap({ clerkPromise }: { clerkPromise: Promise<Clerk> }) {
  const clerk = read(clerkPromise);
  return <AppRoot clerk={clerk} />;
}
