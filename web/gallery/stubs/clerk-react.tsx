// The sign-in library's React face for harness pages: a signed-in user and a plain user button.
import type React from "react";
export const useAuth = () => ({ userId: "user_harness", isLoaded: true, isSignedIn: true, getToken: async () => null });
export const useUser = () => ({ user: null });
export function UserButton() {
  return <button type="button" data-testid="user-menu" aria-label="Open user menu" className="size-[30px] rounded-full bg-muted" />;
}
export function ClerkProvider({ children }: { children?: React.ReactNode }) {
  return <>{children}</>;
}
