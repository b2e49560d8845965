import type { ReactNode } from "react";
import { Navigate } from "react-router";
import { useAuthSdk } from "./sdk-port";

/** Guard of the sign-in and sign-up pages: a signed-in user goes to "/". */
export function SignedOutOnly({ children }: { children: ReactNode }) {
  const { isLoaded, isSignedIn } = useAuthSdk();
  if (!isLoaded) return null;
  if (isSignedIn) return <Navigate to="/" replace />;
  return <>{children}</>;
}
