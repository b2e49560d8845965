// The signed-in app with every route, its providers and its always-mounted parts (desktop request
// poller, companion control, update check, toaster), with stand-ins for the desktop shell (IPC
// calls, the event dispatcher) and the service: for benchmarks and browser tests only. It is not
// an entry of the application build.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, useLocation } from "react-router";
import "../src/styles/globals.css";
import { appQueryClient } from "../src/app/query-client";
import { AppRoutes } from "../src/app/routes";
import { wireChat } from "../src/app/chat-wiring";
import { wireVoiceAndHome } from "../src/app/voice-wiring";
import { usePreferencesStore } from "../src/pages/preferences/store";
import { UpdateNotifier } from "../src/pages/update/update-notifier";
import { configureServiceClient } from "../src/shell/service/client";
import { setSignedInState } from "../src/shell/service/session";
import { I18nProvider } from "../src/shell/i18n";
import { ThemeProvider } from "../src/shell/theme";
import { AppToaster } from "../src/shell/toaster";
import { TooltipProvider } from "../src/shell/ui/tooltip";
import type { ShellEvent, ShellEventDispatcher } from "../src/shell/api/core";
import { AuthSdkContext, type AuthSdkPort } from "../src/signin/sdk-port";
import { configureVoicePorts } from "../src/voice/ports";
import { FakeVoiceSession } from "../src/voice/__tests__/fake-room";

declare global {
  interface Window {
    /** Handlers the page has registered with the shell's event dispatcher, by id. */
    __shellHandlers: Map<number, string>;
    /** IPC commands called, with how often. */
    __ipcCalls: Map<string, number>;
  }
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

/** What the desktop shell answers; anything not listed answers null. */
const IPC_ANSWERS: Record<string, unknown> = {
  "plugin:app|version": "0.0.0-harness",
  "plugin:os|locale": "en-US",
  "plugin:window|scale_factor": 1,
  "plugin:window|is_maximized": false,
  "plugin:window|is_focused": true,
  "plugin:window|is_visible": true,
  "plugin:store|load": 1,
  "plugin:store|get": [null, false],
  "plugin:store|entries": [],
  "plugin:store|keys": [],
  "plugin:store|values": [],
  "plugin:store|length": 0,
};

window.__ipcCalls = new Map();
window.__shellHandlers = new Map();
const handlers = new Map<number, (event: ShellEvent<unknown>) => void>();
const dispatcher: ShellEventDispatcher = {
  register(id, event, handler) {
    handlers.set(id, handler);
    window.__shellHandlers.set(id, event);
  },
  unregister(id) {
    handlers.delete(id);
    window.__shellHandlers.delete(id);
  },
};
Object.assign(window, { __ULMIO_SHELL_EVENTS__: dispatcher, __ULMIO_SHELL_WINDOW__: { label: "main" } });

/** The shell's IPC scheme and the service: empty lists everywhere, one conversation on demand. */
async function standIn(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const href = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
  if (href.startsWith("ipc://")) {
    const command = decodeURIComponent(href.slice("ipc://localhost/".length));
    window.__ipcCalls.set(command, (window.__ipcCalls.get(command) ?? 0) + 1);
    return json(IPC_ANSWERS[command] ?? null);
  }
  const url = new URL(href, location.href);
  const now = new Date().toISOString();
  if (url.pathname === "/api/chat/conversations" && init?.method === "POST") {
    return json({ conversation: { id: "c1", title: "Harness", created_at: now, updated_at: now } });
  }
  if (url.pathname === "/api/composio/connections") return json([]);
  if (url.pathname.startsWith("/api/desktop")) return new Response(null, { status: 204 });
  return json({ conversations: [], projects: [], messages: [], items: [], memories: [], reports: [], images: [] });
}

window.fetch = standIn;
wireChat();
wireVoiceAndHome();
configureServiceClient({ baseUrl: location.origin, authHeaders: () => ({}), desktopId: () => "desk-harness" });
setSignedInState({ known: true, userId: "user_harness" });
configureVoicePorts({
  createSession: (source, options) => new FakeVoiceSession(source, options),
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
      <QueryClientProvider client={appQueryClient}>
        <ThemeProvider>
          <TooltipProvider delayDuration={0}>
            <AuthSdkContext.Provider value={signedIn}>
              <MemoryRouter initialEntries={["/"]}>
                <AppRoutes />
                <UpdateNotifier />
                <AppToaster />
                <Where />
              </MemoryRouter>
            </AuthSdkContext.Provider>
          </TooltipProvider>
        </ThemeProvider>
      </QueryClientProvider>
    </I18nProvider>
  </StrictMode>,
);
