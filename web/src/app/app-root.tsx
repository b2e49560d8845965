import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { AppProviders } from "./app-providers";
import { wireChat } from "./chat-wiring";
import { AppRoutes } from "./routes";
import { preloadSignInPages } from "./sign-in-pages";
import { wireVoiceAndHome } from "./voice-wiring";

wireVoiceAndHome();

wireChat();

/**
 * What the first render of the routes needs of the pages loaded on demand: the sign-in pages for
 * a signed-out user, so that they replace the early screen without a frame of splash between.
 */
export function firstPagesReady(clerk: Clerk): Promise<unknown> {
  return clerk.user ? Promise.resolve() : preloadSignInPages();
}

export default function AppRoot({ clerk }: { clerk: Clerk }) {
  return (
    <AppProviders clerk={clerk}>
      <AppRoutes />
    </AppProviders>
  );
}
