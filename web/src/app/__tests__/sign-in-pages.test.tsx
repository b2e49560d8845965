// A file of its own: what is checked is the first render of each page in this module state.
import { Suspense } from "react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import { I18nProvider } from "@/shell/i18n";
import { AuthSdkContext } from "@/signin/sdk-port";
import { fakeSdk } from "@/signin/__tests__/fake-sdk";
import { preloadSignInPages, SignInRoutePage, SignUpRoutePage } from "../sign-in-pages";

describe("the sign-in pages loaded ahead", () => {
  it("show in the very first render, with no fallback frame before them", async () => {
    localStorage.setItem("ulmio:interface-locale", "en");
    await preloadSignInPages();
    for (const [Page, heading] of [
      [SignInRoutePage, "Welcome back"],
      [SignUpRoutePage, "Create your account"],
    ] as const) {
      const view = render(
        <I18nProvider>
          <AuthSdkContext.Provider value={fakeSdk({ isSignedIn: false })}>
            <MemoryRouter>
              <Suspense fallback={<div data-testid="fallback" />}>
                <Page />
              </Suspense>
            </MemoryRouter>
          </AuthSdkContext.Provider>
        </I18nProvider>,
      );
      expect(screen.queryByTestId("fallback")).not.toBeInTheDocument();
      expect(screen.getByRole("heading", { name: heading })).toBeInTheDocument();
      view.unmount();
    }
  });
});
