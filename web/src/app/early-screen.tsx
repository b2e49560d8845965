// The screen painted while the sign-in SDK loads. A user who was signed out at the last run gets
// the sign-in and sign-up screens themselves; a signed-in one the frame of the shell with its
// navigation bar, whose links already move the router. Both sit under the same router and theme
// as the full screens, which replace them when the SDK is ready.
import { BrowserRouter, Route, Routes } from "react-router";
// Named file by file: the sign-in feature's face also carries the SDK's React bindings, which
// this screen must not wait for.
import { NOT_LOADED_PORT, wasSignedIn } from "@/signin/early";
import { AuthSdkContext } from "@/signin/sdk-port";
import { SignInPage } from "@/signin/sign-in-page";
import { SignUpPage } from "@/signin/sign-up-page";
import { useOnboardingCompleted } from "@/pages/preferences";
import { ThemeProvider } from "@/shell/theme";
import { NavBar } from "./nav-bar";
import { SplashScreen } from "./splash-screen";

function EarlySignIn() {
  return (
    <AuthSdkContext.Provider value={NOT_LOADED_PORT}>
      <Routes>
        <Route path="/sign-up" element={<SignUpPage />} />
        <Route path="*" element={<SignInPage />} />
      </Routes>
    </AuthSdkContext.Provider>
  );
}

function EarlyShell() {
  // A user still in the first-run setup sees no navigation bar there.
  if (!useOnboardingCompleted()) return <SplashScreen />;
  return (
    <div data-slot="app-shell" className="flex h-dvh flex-col overflow-hidden bg-background">
      <NavBar isSessionActive={false} />
      <main className="relative min-h-0 flex-1" />
    </div>
  );
}

export default function EarlyScreen() {
  return (
    <ThemeProvider>
      <BrowserRouter>{wasSignedIn() ? <EarlyShell /> : <EarlySignIn />}</BrowserRouter>
    </ThemeProvider>
  );
}
