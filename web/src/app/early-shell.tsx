// The screen painted while the sign-in SDK loads, for a user who was signed in at the last run:
// the frame of the shell with its navigation bar, whose links already move the router, under the
// same router and theme as the full screens, which replace it when the SDK is ready.
import { BrowserRouter } from "react-router";
import { useOnboardingCompleted } from "@/pages/preferences";
import { ThemeProvider } from "@/shell/theme";
import { NavBar } from "./nav-bar";
import { SplashScreen } from "./splash-screen";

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

export default function EarlyShellScreen() {
  return (
    <ThemeProvider>
      <BrowserRouter>
        <EarlyShell />
      </BrowserRouter>
    </ThemeProvider>
  );
}
