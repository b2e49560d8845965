// The one initialisation of the sign-in bridge per page load; the UI's entry waits for it.
// The SDK is imported here on demand, so the first paint (the splash) does not wait for it.
import type { Clerk } from "@clerk/clerk-js/no-rhc";

export const INIT_FAILED_MESSAGE = "Ulmio could not initialize authentication.";

export function startClerk(): Promise<Clerk> {
  return import("./plugin")
    .then(({ initClerkPlugin }) => initClerkPlugin())
    .catch(() => {
      console.error("[ulmio] Authentication initialization failed");
      throw new Error(INIT_FAILED_MESSAGE);
    });
}
