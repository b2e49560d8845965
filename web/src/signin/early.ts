// The sign-in screens before the SDK has loaded. A user who was signed out at the last run (or
// never signed in) sees the sign-in form at once instead of a splash; it becomes the full form
// when the SDK is ready, keeping what was typed.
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

type DraftField = "email" | "password";

/**
 * What the user did on the early sign-in form, for the full one to take over: the fields, the
 * field that had the focus (the full form replaces its elements, so typing goes on there), and
 * whether a submit was asked before the SDK could act on it.
 */
export const signInDraft: { email: string; password: string; focused: DraftField | null; submitted: boolean } = {
  email: "",
  password: "",
  focused: null,
  submitted: false,
};

export function clearSignInDraft(): void {
  signInDraft.email = "";
  signInDraft.password = "";
  signInDraft.focused = null;
  signInDraft.submitted = false;
}

/** The focus and submit left by the early form, once: a second full form starts clean. */
export function takeSignInHandover(): { focused: DraftField | null; submitted: boolean } {
  const handover = { focused: signInDraft.focused, submitted: signInDraft.submitted };
  clearSignInDraft();
  return handover;
}

/** The port of the early screens: nothing loaded yet, so a submit waits for the full screen. */
export const NOT_LOADED_PORT: AuthSdkPort = {
  isLoaded: false,
  isSignedIn: false,
  signIn: null,
  signUp: null,
  setActive: () => Promise.reject(new Error("The sign-in SDK has not loaded yet")),
};
