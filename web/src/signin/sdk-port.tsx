// What the sign-in screens and guards use of the authentication SDK, behind one small port so
// that they are tested against a fake. `ClerkSdkPortProvider` serves it from the loaded SDK.
import { createContext, useCallback, useContext, useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { rememberSignedIn } from "./early";

export interface SecondFactor {
  strategy: string;
  emailAddressId?: string;
  phoneNumberId?: string;
}

/** A sign-in or sign-up as the SDK returns it after each step. */
export interface AuthAttempt {
  status: string | null;
  createdSessionId: string | null;
  supportedSecondFactors?: SecondFactor[] | null;
}

export type Params = Record<string, unknown>;

export interface SignInPort {
  create(params: Params): Promise<AuthAttempt>;
  prepareSecondFactor(params: Params): Promise<AuthAttempt>;
  attemptSecondFactor(params: Params): Promise<AuthAttempt>;
  attemptFirstFactor(params: Params): Promise<AuthAttempt>;
}

export interface SignUpPort {
  create(params: Params): Promise<AuthAttempt>;
  prepareEmailAddressVerification(params: Params): Promise<AuthAttempt>;
  attemptEmailAddressVerification(params: Params): Promise<AuthAttempt>;
}

export interface AuthSdkPort {
  isLoaded: boolean;
  isSignedIn: boolean;
  /** Null until the SDK has loaded. */
  signIn: SignInPort | null;
  signUp: SignUpPort | null;
  setActive(params: { session: string }): Promise<void>;
}

export const AuthSdkContext = createContext<AuthSdkPort | null>(null);

export function useAuthSdk(): AuthSdkPort {
  const port = useContext(AuthSdkContext);
  if (!port) throw new Error("useAuthSdk must be used inside ClerkSdkPortProvider");
  return port;
}

// The SDK's own resource types narrow each step's parameters and answer per strategy; the ports
// take the screens' plain shapes, so each step is called through this one loose signature.
type StepResource = Record<string, (params: unknown) => Promise<AuthAttempt>>;

function signInPort(clerk: Clerk): SignInPort {
  // Each step goes to the client's current sign-in, which the previous step replaced.
  const current = () => clerk.client!.signIn as unknown as StepResource;
  return {
    create: (params) => current().create(params),
    prepareSecondFactor: (params) => current().prepareSecondFactor(params),
    attemptSecondFactor: (params) => current().attemptSecondFactor(params),
    attemptFirstFactor: (params) => current().attemptFirstFactor(params),
  };
}

function signUpPort(clerk: Clerk): SignUpPort {
  const current = () => clerk.client!.signUp as unknown as StepResource;
  return {
    create: (params) => current().create(params),
    prepareEmailAddressVerification: (params) => current().prepareEmailAddressVerification(params),
    attemptEmailAddressVerification: (params) => current().attemptEmailAddressVerification(params),
  };
}

export function ClerkSdkPortProvider({ clerk, children }: { clerk: Clerk; children: ReactNode }) {
  const subscribe = useCallback((onChange: () => void) => clerk.addListener(() => onChange()), [clerk]);
  const signedInUser = useSyncExternalStore(subscribe, () => clerk.user?.id ?? null);
  const loaded = useSyncExternalStore(subscribe, () => clerk.loaded);
  // The next start paints the sign-in form at once only for a user who was signed out.
  useEffect(() => {
    if (loaded) rememberSignedIn(signedInUser !== null);
  }, [loaded, signedInUser]);
  const port = useMemo<AuthSdkPort>(
    () => ({
      isLoaded: loaded,
      isSignedIn: signedInUser !== null,
      signIn: loaded && clerk.client ? signInPort(clerk) : null,
      signUp: loaded && clerk.client ? signUpPort(clerk) : null,
      setActive: (params) => clerk.setActive(params),
    }),
    [clerk, loaded, signedInUser],
  );
  return <AuthSdkContext.Provider value={port}>{children}</AuthSdkContext.Provider>;
}
