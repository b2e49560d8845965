// The signed-in shell as the app lays it out (navigation bar, user button, agent and page layers),
// with a scripted voice room and a small in-page chat service: for browser tests only. It is not
// an entry of the application build.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, useLocation } from "react-router";
import "./gallery.css";
import { AppRoutes } from "../src/app/routes";
import { wireChat } from "../src/app/chat-wiring";
import { wireVoiceAndHome } from "../src/app/voice-wiring";
import { configureServiceClient } from "../src/shell/service/client";
import { usePreferencesStore } from "../src/pages/preferences/store";
import { setSignedInState } from "../src/shell/service/session";
import { I18nProvider } from "../src/shell/i18n";
import { TooltipProvider } from "../src/shell/ui/tooltip";
import { AuthSdkContext, type AuthSdkPort } from "../src/signin/sdk-port";
import { configureVoicePorts } from "../src/voice/ports";
import { FakeVoiceSession } from "../src/voice/__tests__/fake-room";

declare global {
  interface Window {
    /** The scripted voice sessions, for the test to connect. */
    __voiceSessions: FakeVoiceSession[];
  }
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

/** The chat service: one conversation is made on demand, everything else is empty. */
async function chatService(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const url = new URL(typeof input === "string" ? input : input instanceof URL ? input.href : input.url, location.href);
  const now = new Date().toISOString();
  if (url.pathname === "/api/chat/conversations" && init?.method === "POST") {
    return json({ conversation: { id: "c1", title: "Voice", created_at: now, updated_at: now } });
  }
  if (url.pathname === "/api/composio/connections") return json([]);
  if (url.pathname === "/api/livekit/token") return json({ server_url: "wss://room.test", token: "t" });
  return json({ conversations: [], projects: [], messages: [] });
}

window.__voiceSessions = [];
window.fetch = chatService;
wireChat();
wireVoiceAndHome();
configureServiceClient({ baseUrl: location.origin, authHeaders: () => ({}), desktopId: () => "desk-harness" });
setSignedInState({ known: true, userId: "user_harness" });
configureVoicePorts({
  createSession: (source, options) => {
    const session = new FakeVoiceSession(source, options);
    window.__voiceSessions.push(session);
    return session;
  },
  registerDesktopRpc: async () => {},
  unregisterDesktopRpc: () => {},
});
usePreferencesStore.getState().completeOnboarding();

const signedIn: AuthSdkPort = { isLoaded: true, isSignedIn: true, signIn: null, signUp: null, setActive: async () => {} };

function Where() {
  const { pathname } = useLocation();
  return (
    <output data-testid="location" hidden>
      {pathname}
    </output>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <TooltipProvider>
        <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
          <AuthSdkContext.Provider value={signedIn}>
            <MemoryRouter initialEntries={["/agent"]}>
              <AppRoutes />
              <Where />
            </MemoryRouter>
          </AuthSdkContext.Provider>
        </QueryClientProvider>
      </TooltipProvider>
    </I18nProvider>
  </StrictMode>,
);
