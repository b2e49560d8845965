import { StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import { AppErrorBoundary } from "./app/app-error-boundary";
import { AuthBootstrap } from "./app/auth-bootstrap";
import { SplashScreen } from "./app/splash-screen";
import { I18nProvider } from "./shell/i18n";
import { clerkReady } from "./signin/clerk-ready";
import "./styles/globals.css";

// The window opens the page file itself; the routes start at "/".
if (window.location.pathname.endsWith("/index.html")) {
  window.history.replaceState(window.history.state, "", `/${window.location.search}${window.location.hash}`);
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <AppErrorBoundary>
        <Suspense fallback={<SplashScreen />}>
          <AuthBootstrap clerkPromise={clerkReady} />
        </Suspense>
      </AppErrorBoundary>
    </I18nProvider>
  </StrictMode>,
);
