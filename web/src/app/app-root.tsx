import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { AppProviders } from "./app-providers";
import { wireChat } from "./chat-wiring";
import { AppRoutes } from "./routes";
import { wireVoiceAndHome } from "./voice-wiring";

wireVoiceAndHome();

wireChat();

export default function AppRoot({ clerk }: { clerk: Clerk }) {
  return (
    <AppProviders clerk={clerk}>
      <AppRoutes />
    </AppProviders>
  );
}
