// The sign-in screens before the SDK has loaded. A user who was signed out at the last run (or
// never signed in) sees the sign-in form at once instead of a splash; it becomes the full form
// when the SDK is ready, keeping what was typed (./auth-form).
import type { AuthSdkPort } from "./sdk-port";

const SIGNED_IN_KEY = "ulmio:signed-in";

/** Whether the user was signed in when the SDK last told; false when it never did. */
export function wasSignedIn(): boolean {
  try {
    return localStorage.getItem(SIGNED_IN_KEY) === "true";
  } catch {
    return false;
  }
}

export function rememberSignedIn(signedIn: boolean): void {
  try {
    localStorage.setItem(SIGNED_IN_KEY, String(signedIn));
  } catch {
    // Without storage the next start shows the splash until the SDK has loaded.
  }
}

/** The port of the early screens: nothing loaded yet, so a submit waits for the full screen. */
export const NOT_LOADED_PORT: AuthSdkPort = {
  isLoaded: false,
  isSignedIn: false,
  signIn: null,
  signUp: null,
  setActive: () => Promise.reject(new Error("The sign-in SDK has not loaded yet")),
};
