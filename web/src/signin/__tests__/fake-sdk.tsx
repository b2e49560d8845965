// A fake of the SDK port for the sign-in screens, and a router around them that shows where
// the screens navigate.
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { vi } from "vitest";
import { render } from "@testing-library/react";
import { I18nProvider } from "@/shell/i18n";
import { AuthSdkContext, type AuthAttempt, type AuthSdkPort, type Params } from "../sdk-port";

// The code input asks where the pointer is; jsdom has no layout.
if (typeof document !== "undefined" && !document.elementFromPoint) {
  document.elementFromPoint = () => null;
}

export function attempt(status: string, extra: Partial<AuthAttempt> = {}): AuthAttempt {
  return { status, createdSessionId: null, ...extra };
}

export function fakeSdk(overrides: { isLoaded?: boolean; isSignedIn?: boolean } = {}) {
  const signIn = {
    create: vi.fn(async (_params: Params) => attempt("complete", { createdSessionId: "sess_1" })),
    prepareSecondFactor: vi.fn(async (_params: Params) => attempt("needs_second_factor")),
    attemptSecondFactor: vi.fn(async (_params: Params) => attempt("complete", { createdSessionId: "sess_2" })),
    attemptFirstFactor: vi.fn(async (_params: Params) => attempt("complete", { createdSessionId: "sess_3" })),
  };
  const signUp = {
    create: vi.fn(async (_params: Params) => attempt("missing_requirements")),
    prepareEmailAddressVerification: vi.fn(async (_params: Params) => attempt("missing_requirements")),
    attemptEmailAddressVerification: vi.fn(async (_params: Params) => attempt("complete", { createdSessionId: "sess_4" })),
  };
  const sdk = {
    isLoaded: true,
    isSignedIn: false,
    signIn,
    signUp,
    setActive: vi.fn(async (_params: { session: string }) => {}),
    ...overrides,
  };
  return sdk;
}

/** An error as the SDK throws it for a refused call. */
export function serviceError(longMessage: string, message = "short") {
  return Object.assign(new Error(message), { clerkError: true, status: 422, errors: [{ code: "x", message, longMessage }] });
}

function Where() {
  return <div data-testid="location">{useLocation().pathname}</div>;
}

export function renderWithSdk(ui: ReactNode, sdk: AuthSdkPort, { at = "/sign-in" }: { at?: string } = {}) {
  return render(
    <I18nProvider>
      <AuthSdkContext.Provider value={sdk}>
        <MemoryRouter initialEntries={[at]}>
          <Routes>
            <Route path="/" element={<div>home page</div>} />
            <Route path="*" element={ui} />
          </Routes>
          <Where />
        </MemoryRouter>
      </AuthSdkContext.Provider>
    </I18nProvider>,
  );
}
