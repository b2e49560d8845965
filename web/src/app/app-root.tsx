import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { AppProviders } from "./app-providers";
import { AppRoutes } from "./routes";

export default function AppRoot({ clerk }: { clerk: Clerk }) {
  return (
    <AppProviders clerk={clerk}>
      <AppRoutes />
    </AppProviders>
  );
}
