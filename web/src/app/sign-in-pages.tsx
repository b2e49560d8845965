// The sign-in and sign-up pages of the full screens, loaded on demand.
import { lazy, useState, type ComponentType } from "react";

/**
 * A page loaded on demand that can also be asked for before it is first shown. React's `lazy`
 * suspends at its first render even when its module is already in, which would show a
 * fallback for a moment; a page asked for ahead renders straight from its module.
 */
function preloadablePage(load: () => Promise<ComponentType>) {
  let loaded: ComponentType | null = null;
  let loading: Promise<void> | null = null;
  const preload = () =>
    (loading ??= load().then(
      (component) => {
        loaded = component;
      },
      (error: unknown) => {
        // A chunk that could not be read is asked for again next time.
        loading = null;
        throw error;
      },
    ));
  const OnDemand = lazy(() => preload().then(() => ({ default: loaded! })));
  function Page() {
    // Chosen once per mount: switching kinds would remount the page and lose what was typed.
    const [Shown] = useState<ComponentType>(() => loaded ?? OnDemand);
    return <Shown />;
  }
  return { Page, preload };
}

// A signed-in start never shows the sign-in pages, so it does not load them (their forms and
// validation). A signed-out one has them in already: the early sign-in screen brings them.
const signIn = preloadablePage(() => import("@/signin/sign-in-page").then((module) => module.SignInPage));
const signUp = preloadablePage(() => import("@/signin/sign-up-page").then((module) => module.SignUpPage));

/** Loads the sign-in pages, for a user who is signed out or may soon be. */
export function preloadSignInPages(): Promise<unknown> {
  return Promise.all([signIn.preload(), signUp.preload()]);
}

export const SignInRoutePage = signIn.Page;
export const SignUpRoutePage = signUp.Page;
