// The one initialisation of the sign-in bridge per page load; the UI's entry waits for it.
// The SDK is imported here on demand, so the first paint does not wait for it; the native half
// is asked for its state at the same time, not after the SDK has loaded.
import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { initializeNative } from "@/shell/api/clerk";

export const INIT_FAILED_MESSAGE = "Ulmio could not initialize authentication.";

/** Asks the native half at once; the SDK itself is loaded once `sdkAfter` has resolved. */
export function startClerk(sdkAfter: Promise<unknown> = Promise.resolve()): Promise<Clerk> {
  const native = initializeNative();
  // Handled below through initClerkPlugin; this only keeps an early failure from being reported
  // as unhandled while the SDK still loads.
  native.catch(() => {});
  return sdkAfter
    .then(() => import("./plugin"))
    .then(({ initClerkPlugin }) => initClerkPlugin({}, native))
    .catch(() => {
      console.error("[ulmio] Authentication initialization failed");
      throw new Error(INIT_FAILED_MESSAGE);
    });
}
