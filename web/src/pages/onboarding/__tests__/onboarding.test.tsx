import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MotionGlobalConfig } from "motion/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { setSignedInState } from "@/shell/service/session";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { I18nProvider } from "@/shell/i18n";
import { usePreferencesStore, DefaultPreferences } from "@/pages/preferences";
import { OnboardingScreen } from "../onboarding-screen";

vi.mock("@/shell/api/opener", async (original) => ({
  ...(await original<typeof import("@/shell/api/opener")>()),
  openUrl: async (url: string | URL) => void opened.push(String(url)),
}));

function Where() {
  const { pathname, search } = useLocation();
  return <div data-testid="location">{pathname + search}</div>;
}

function renderAt(path: string) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <I18nProvider>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path="/onboarding" element={<OnboardingScreen />} />
            <Route path="*" element={null} />
          </Routes>
          <Where />
        </MemoryRouter>
      </I18nProvider>
    </QueryClientProvider>,
  );
}

// Step changes wait for the leaving card; skipping the animations makes that a matter of a frame.
MotionGlobalConfig.skipAnimations = true;
// The connection list refreshes every 3 s after a connect; finds wait for that refresh.
configure({ asyncUtilTimeout: 20_000 });

/** A stand-in for the service's connection routes; `connect` can be held open to see the pending state. */
class FakeHub {
  connections: Array<{ id: string; toolkit: string; status: string }> = [];
  listFailure: { status: number; detail: string } | null = null;
  connectFailure: { status: number; detail: string } | null = null;
  redirect = "https://auth.example/connect/slack";
  connectGate: Promise<void> = Promise.resolve();
  requests: string[] = [];
  fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    const method = init?.method ?? "GET";
    const body = init?.body ? String(init.body) : "";
    this.requests.push(`${method} ${url.pathname} ${body}`.trim());
    const json = (status: number, value: unknown) => new Response(JSON.stringify(value), { status });
    if (method === "GET" && url.pathname === "/api/composio/connections") {
      return this.listFailure ? json(this.listFailure.status, { detail: this.listFailure.detail }) : json(200, this.connections);
    }
    if (method === "POST" && url.pathname === "/api/composio/connect") {
      await this.connectGate;
      if (this.connectFailure) return json(this.connectFailure.status, { detail: this.connectFailure.detail });
      // As the service does: the connection exists from the start, but stays initiated until the
      // user has authorised in the browser.
      const toolkit = String(JSON.parse(body).toolkit);
      if (!this.connections.some((c) => c.toolkit === toolkit)) this.connections.push({ id: `c_${toolkit}`, toolkit, status: "INITIATED" });
      return json(200, { redirect_url: this.redirect });
    }
    return json(404, { detail: "Not found" });
  });

  /** The user authorises in the browser. */
  authorise(toolkit: string) {
    for (const c of this.connections) if (c.toolkit === toolkit) c.status = "ACTIVE";
  }
}

let hub: FakeHub;
let opened: string[];

const location = () => screen.getByTestId("location").textContent;
const prefs = () => usePreferencesStore.getState();

// The slider measures itself; jsdom has no layout.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

beforeEach(() => {
  localStorage.setItem("ulmio:interface-locale", "en");
  usePreferencesStore.setState({ ...DefaultPreferences, preferredIntegrations: [], completedAt: undefined });
  hub = new FakeHub();
  opened = [];
  vi.stubGlobal("fetch", hub.fetch);
  configureServiceClient({ baseUrl: "https://service.example", authHeaders: () => ({ Authorization: "Bearer t" }) });
  setSignedInState({ known: true, userId: "user_1" });
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetServiceClient();
  setSignedInState({ known: false, userId: null });
});

// Many clicks through Radix parts: slow under a full parallel run.
describe("OnboardingScreen", { timeout: 30_000 }, () => {
  it("skipping on the first step keeps the choices made, records completion and goes home", async () => {
    const u = userEvent.setup();
    renderAt("/onboarding");
    expect(screen.getByText("First run")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Back" })).toBeDisabled();
    await u.click(screen.getByRole("button", { name: "Polish" }));
    expect(prefs().language).toBe("pl");
    await u.click(screen.getByRole("button", { name: "Skip setup" }));
    await waitFor(() => expect(location()).toBe("/"));
    expect(prefs()).toMatchObject({ language: "pl", skippedIntegrations: true });
    expect(prefs().completedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("walks the four steps and finishes", async () => {
    const u = userEvent.setup();
    renderAt("/onboarding");
    const step = () => screen.getByTestId("onboarding-step").textContent;
    expect(step()).toBe("1/4");
    await u.click(screen.getByRole("button", { name: "Continue" }));
    expect(step()).toBe("2/4");
    expect(await screen.findByText("How should Ulmio answer?")).toBeInTheDocument();
    await u.click(screen.getByRole("radio", { name: /Technical/ }));
    expect(prefs().answerStyle).toBe("technical");
    await u.click(screen.getByRole("radio", { name: /Technical/ }));
    expect(prefs().answerStyle).toBe("technical");
    await u.click(screen.getByRole("button", { name: "Continue" }));
    await u.click(await screen.findByRole("button", { name: /Onyx/ }));
    expect(prefs().voice).toBe("onyx");
    expect(screen.getByText("1.00x")).toBeInTheDocument();
    await u.click(screen.getByRole("button", { name: "Continue" }));
    expect(step()).toBe("4/4");
    await u.click(await screen.findByRole("button", { name: "Select GitHub" }));
    expect(prefs().preferredIntegrations).toEqual(["github"]);
    await u.click(screen.getByRole("button", { name: "Finish setup" }));
    await waitFor(() => expect(location()).toBe("/"));
    expect(prefs().skippedIntegrations).toBe(false);
    expect(prefs().completedAt).toBeDefined();
  });

  it("in edit mode closes to the settings without touching the completion, and finishes there too", async () => {
    const u = userEvent.setup();
    usePreferencesStore.setState({ completedAt: "2026-01-01T00:00:00.000Z", language: "xx" });
    const view = renderAt("/onboarding?mode=edit");
    expect(screen.getByText("Personalization")).toBeInTheDocument();
    expect(screen.getByText("Tune Ulmio")).toBeInTheDocument();
    expect(screen.getByText("XX")).toBeInTheDocument();
    expect(screen.queryAllByRole("button", { pressed: true })).toHaveLength(0);
    await u.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(location()).toBe("/settings"));
    expect(prefs().completedAt).toBe("2026-01-01T00:00:00.000Z");
    view.unmount();

    renderAt("/onboarding?mode=edit");
    for (let i = 0; i < 3; i++) await u.click(await screen.findByRole("button", { name: "Continue" }));
    await u.click(await screen.findByRole("button", { name: "Finish setup" }));
    await waitFor(() => expect(location()).toBe("/settings"));
    expect(prefs().completedAt).not.toBe("2026-01-01T00:00:00.000Z");
  });
});

describe("OnboardingScreen: connections step", { timeout: 60_000 }, () => {
  async function openConnections() {
    const u = userEvent.setup();
    renderAt("/onboarding");
    for (let i = 0; i < 3; i++) await u.click(await screen.findByRole("button", { name: "Continue" }));
    await screen.findByText("Connect your tools");
    return u;
  }
  const rows = () => screen.getAllByTestId("onboarding-integration");
  const row = (name: string) => rows().find((r) => within(r).queryByText(name) !== null)!;

  it("offers the default services in order; only an active connection, in any case, counts as connected", async () => {
    hub.connections = [
      { id: "c1", toolkit: "GitHub", status: "active" },
      { id: "c2", toolkit: "slack", status: "INITIATED" },
    ];
    await openConnections();
    await waitFor(() => expect(screen.queryByText("Loading connections")).toBeNull());
    expect(rows().map((r) => within(r).getByText(/^(Slack|Gmail|Google Calendar|Linear|Notion|GitHub)$/).textContent)).toEqual([
      "Slack",
      "Gmail",
      "Google Calendar",
      "Linear",
      "Notion",
      "GitHub",
    ]);
    const github = row("GitHub");
    expect(within(github).getByText("Connected")).toBeInTheDocument();
    expect(within(github).getByRole("button", { name: "Done" })).toBeDisabled();
    // A connection still waiting for the user's authorisation is not made yet.
    expect(within(row("Slack")).queryByText("Connected")).toBeNull();
    expect(within(row("Slack")).getByRole("button", { name: "Connect" })).toBeEnabled();
    expect(within(row("Slack")).getByRole("button", { name: "Select Slack" })).toHaveAttribute("aria-pressed", "false");
    expect(screen.getByText("You can connect more than 1000 apps later from Hub.")).toBeInTheDocument();
  });

  it("connects through the browser and ticks the entry only once the service reports it active", async () => {
    let release!: () => void;
    hub.connectGate = new Promise((resolve) => (release = resolve));
    const u = await openConnections();
    await waitFor(() => expect(screen.queryByText("Loading connections")).toBeNull());

    await u.click(within(row("Slack")).getByRole("button", { name: "Connect" }));
    const pending = await within(row("Slack")).findByRole("button", { name: "Connecting" });
    expect(pending).toBeDisabled();
    expect(within(row("Gmail")).getByRole("button", { name: "Connect" })).toBeEnabled();

    release();
    await waitFor(() => expect(opened).toEqual(["https://auth.example/connect/slack"]));
    expect(hub.requests).toContain('POST /api/composio/connect {"toolkit":"slack"}');
    expect(await within(row("Slack")).findByText("Finish connecting Slack in your browser.")).toBeInTheDocument();
    // The service holds an initiated connection now; the refresh that shows it changes nothing.
    await waitFor(() => expect(hub.requests.filter((r) => r.startsWith("GET")).length).toBeGreaterThan(1));
    expect(within(row("Slack")).getByRole("button", { name: "Connecting" })).toBeDisabled();
    expect(within(row("Slack")).queryByText("Connected")).toBeNull();
    expect(prefs().preferredIntegrations).toEqual([]);

    hub.authorise("slack");
    expect(await within(row("Slack")).findByRole("button", { name: "Done" })).toBeDisabled();
    expect(within(row("Slack")).getByText("Connected")).toBeInTheDocument();
    expect(within(row("Slack")).getByRole("status")).toHaveTextContent("Slack is connected.");
    expect(within(row("Slack")).getByRole("button", { name: "Select Slack" })).toHaveAttribute("aria-pressed", "true");
    expect(prefs().preferredIntegrations).toEqual(["slack"]);

    // An entry picked beforehand stays picked once connected.
    await u.click(within(row("Gmail")).getByRole("button", { name: "Select Gmail" }));
    await u.click(within(row("Gmail")).getByRole("button", { name: "Connect" }));
    await waitFor(() => expect(opened).toHaveLength(2));
    hub.authorise("gmail");
    expect(await within(row("Gmail")).findByRole("button", { name: "Done" })).toBeDisabled();
    expect(prefs().preferredIntegrations).toEqual(["slack", "gmail"]);
  });

  it.each([
    [
      "the service refuses",
      { status: 403, detail: "Linear is not enabled for this account" },
      "https://auth.example/connect/linear",
      "Linear is not enabled for this account",
    ],
    [
      "the service answers no https page",
      null,
      "http://auth.example/connect/linear",
      "The service did not answer an https authorisation page",
    ],
  ])("when %s, says why, opens nothing and offers Connect again", async (_case, failure, redirect, reason) => {
    hub.connectFailure = failure;
    hub.redirect = redirect;
    const u = await openConnections();
    await waitFor(() => expect(screen.queryByText("Loading connections")).toBeNull());
    await u.click(within(row("Linear")).getByRole("button", { name: "Connect" }));
    expect(await within(row("Linear")).findByRole("alert")).toHaveTextContent(`Could not connect Linear: ${reason}`);
    expect(within(row("Linear")).getByRole("button", { name: "Connect" })).toBeEnabled();
    expect(within(row("Linear")).getByRole("button", { name: "Select Linear" })).toHaveAttribute("aria-pressed", "false");
    expect(opened).toEqual([]);
    expect(prefs().preferredIntegrations).toEqual([]);
  });

  it("the round button only toggles the pick and starts nothing", async () => {
    const u = await openConnections();
    const select = within(row("Notion")).getByRole("button", { name: "Select Notion" });
    await u.click(select);
    expect(prefs().preferredIntegrations).toEqual(["notion"]);
    await u.click(select);
    expect(prefs().preferredIntegrations).toEqual([]);
    expect(hub.requests.filter((r) => r.startsWith("POST"))).toEqual([]);
  });

  it("a failed load says why and still lists every entry as not connected", async () => {
    hub.listFailure = { status: 502, detail: "Upstream unavailable" };
    await openConnections();
    expect(await screen.findByRole("alert")).toHaveTextContent("Failed to load connections: Upstream unavailable");
    expect(rows()).toHaveLength(6);
    expect(screen.getAllByRole("button", { name: "Connect" })).toHaveLength(6);
  });

  it("lists no connections and connects nothing while no user is signed in, and says so", async () => {
    setSignedInState({ userId: null });
    const u = await openConnections();
    await u.click(within(row("Slack")).getByRole("button", { name: "Connect" }));
    expect(await within(row("Slack")).findByRole("alert")).toHaveTextContent("Could not connect Slack: Not signed in");
    expect(within(row("Slack")).getByRole("button", { name: "Connect" })).toBeEnabled();
    expect(hub.requests).toEqual([]);
    expect(opened).toEqual([]);
  });
});
