import { Suspense, type ReactNode } from "react";
import { SplashScreen } from "./splash-screen";

/** Shows the splash while a page loaded on demand is not ready. */
export function RouteSuspense({ children }: { children: ReactNode }) {
  return <Suspense fallback={<SplashScreen />}>{children}</Suspense>;
}
