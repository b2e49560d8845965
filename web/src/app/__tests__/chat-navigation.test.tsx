// The chat inside the real shell: what the home page hands it through the router, and the
// connected tools it shows from the hub's connections.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, useLocation } from "react-router";
import { I18nProvider } from "@/shell/i18n";
import { AuthSdkContext } from "@/signin/sdk-port";
import { fakeSdk } from "@/signin/__tests__/fake-sdk";
import { usePreferencesStore } from "@/pages/preferences/store";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { setSignedInState } from "@/shell/service/session";
import { AppRoutes } from "../routes";
import { wireChat } from "../chat-wiring";
import { wireVoiceAndHome } from "../voice-wiring";

vi.setConfig({ testTimeout: 120_000 });
configure({ asyncUtilTimeout: 20_000 });

vi.mock("@clerk/react", () => ({
  UserButton: () => <div data-testid="user-button" />,
  useUser: () => ({ user: null }),
  useAuth: () => ({ userId: "u1" }),
}));

const CONVERSATIONS = [
  { id: "old", title: "Older talk", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" },
  { id: "new", title: "Newest talk", created_at: "2026-01-02T00:00:00Z", updated_at: "2026-01-02T00:00:00Z" },
];

/** The service: the conversation list, no projects or messages, and the user's connections. */
function serviceReply(url: string): unknown {
  const path = new URL(url).pathname;
  if (path === "/api/chat/conversations") return { conversations: CONVERSATIONS };
  if (path === "/api/chat/projects") return { projects: [] };
  if (path.endsWith("/messages")) return { messages: [] };
  if (path === "/api/composio/connections") {
    return [
      { id: "k1", toolkit: "gmail", status: "ACTIVE" },
      { id: "k2", toolkit: "slack", status: "active" },
      { id: "k3", toolkit: "notion", status: "INITIATED" },
    ];
  }
  return {};
}

function Where() {
  return <div data-testid="location">{useLocation().pathname}</div>;
}

beforeEach(() => {
  wireChat();
  wireVoiceAndHome();
  configureServiceClient({ baseUrl: "https://svc.test", authHeaders: () => ({}) });
  setSignedInState({ known: true, userId: "u1" });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL) => {
      const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
      return new Response(JSON.stringify(serviceReply(url)), { headers: { "Content-Type": "application/json" } });
    }),
  );
  usePreferencesStore.getState().completeOnboarding();
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetServiceClient();
  setSignedInState({ known: false, userId: null });
  localStorage.clear();
});

function renderApp() {
  render(
    <I18nProvider>
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <AuthSdkContext.Provider value={fakeSdk({ isLoaded: true, isSignedIn: true })}>
          <MemoryRouter initialEntries={["/"]}>
            <AppRoutes />
            <Where />
          </MemoryRouter>
        </AuthSdkContext.Provider>
      </QueryClientProvider>
    </I18nProvider>,
  );
}

const agentLayer = () => document.querySelector<HTMLElement>('[data-slot="agent-layer"]')!;

describe("the chat, reached from the home page inside the app", () => {
  it("a suggestion fills the composer with its prompt", async () => {
    renderApp();
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: /Brief me on today/ }, { timeout: 60_000 }));
    await waitFor(() => expect(screen.getByTestId("location")).toHaveTextContent("/agent"));
    const composer = within(agentLayer()).getByRole("textbox", { name: "Message Ulmio", hidden: true });
    await waitFor(() => expect(composer).toHaveValue("Brief me on today's emails"));
  });

  it("continue opens the newest conversation", async () => {
    renderApp();
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: /Continue our last conversation/ }, { timeout: 60_000 }));
    await waitFor(() => expect(within(agentLayer()).getByRole("heading", { level: 1, hidden: true })).toHaveTextContent("Newest talk"));
  });

  it("the tools button counts the user's active connections", async () => {
    renderApp();
    await waitFor(() => expect(within(agentLayer()).getByText("2 connected")).toBeInTheDocument());
  });
});
