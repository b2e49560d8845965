// The screen painted while the sign-in SDK loads, for a user who was signed out at the last run
// (or never signed in): the sign-in and sign-up screens themselves, under the same router and
// theme as the full screens, which replace them when the SDK is ready. A module of its own, apart
// from the shell's frame (./early-shell), so that neither start loads the other's script.
import { BrowserRouter, Route, Routes } from "react-router";
// Named file by file: the sign-in feature's face also carries the SDK's React bindings, which
// this screen must not wait for.
import { NOT_LOADED_PORT } from "@/signin/early";
import { AuthSdkContext } from "@/signin/sdk-port";
import { SignInPage } from "@/signin/sign-in-page";
import { SignUpPage } from "@/signin/sign-up-page";
import { ThemeProvider } from "@/shell/theme";

export default function EarlySignIn() {
  return (
    <ThemeProvider>
      <BrowserRouter>
        <AuthSdkContext.Provider value={NOT_LOADED_PORT}>
          <Routes>
            <Route path="/sign-up" element={<SignUpPage />} />
            <Route path="*" element={<SignInPage />} />
          </Routes>
        </AuthSdkContext.Provider>
      </BrowserRouter>
    </ThemeProvider>
  );
}
