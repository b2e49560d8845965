import { act, configure, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import { findIntegration } from "../catalogue";
import MindScreen from "../mind-screen";
import { setSignedInState } from "@/shell/service/session";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { useConnectIntegration, useMemories } from "../queries";
import { useConnectFlow } from "../connect-flow";

vi.mock("@/shell/api/opener", async (original) => ({
  ...(await original<typeof import("@/shell/api/opener")>()),
  openUrl: async (url: string | URL) => void opened.push(String(url)),
}));

// Menus, dialogs and typing take their time on a busy machine; no step here waits on the clock.
vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });

/** A stand-in for the service's hub routes, recording every request. */
class FakeHub {
  connections: Array<{ id: string; toolkit: string; status: string }> = [];
  memories: Array<{ id: string; content: string; updated_at?: string }> = [];
  redirect = "https://127.0.0.1:8443/connect/slack";
  connectRefusal: string | null = null;
  requests: string[] = [];
  fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    const method = init?.method ?? "GET";
    this.requests.push(`${method} ${url.pathname}`);
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    const json = (status: number, value: unknown) => new Response(JSON.stringify(value), { status });
    if (method === "GET" && url.pathname === "/api/composio/connections") return json(200, this.connections);
    if (method === "POST" && url.pathname === "/api/composio/connect") {
      return this.connectRefusal ? json(403, { detail: this.connectRefusal }) : json(200, { redirect_url: this.redirect });
    }
    if (method === "DELETE" && url.pathname.startsWith("/api/composio/connections/")) {
      const id = decodeURIComponent(url.pathname.split("/").pop()!);
      this.connections = this.connections.filter((c) => c.id !== id);
      return new Response(null, { status: 204 });
    }
    if (method === "GET" && url.pathname === "/api/mem0/memories") return json(200, this.memories);
    if (method === "POST" && url.pathname === "/api/mem0/memories") {
      const made = { id: `m${this.memories.length + 1}`, content: body.content, updated_at: new Date().toISOString() };
      this.memories.push(made);
      return json(200, made);
    }
    if (method === "PATCH") {
      const m = this.memories.find((x) => `/api/mem0/memories/${encodeURIComponent(x.id)}` === url.pathname)!;
      m.content = body.content;
      return json(200, m);
    }
    if (method === "DELETE") {
      this.memories = this.memories.filter((x) => `/api/mem0/memories/${encodeURIComponent(x.id)}` !== url.pathname);
      return new Response(null, { status: 204 });
    }
    return json(404, { detail: "Not found" });
  });
}

let hub: FakeHub;
let opened: string[];
let client: QueryClient;

function wrapper({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={client}>
      <I18nProvider>{children}</I18nProvider>
    </QueryClientProvider>
  );
}

beforeEach(() => {
  hub = new FakeHub();
  opened = [];
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  vi.stubGlobal("fetch", hub.fetch);
  configureServiceClient({ baseUrl: "https://127.0.0.1:8443", authHeaders: () => ({ Authorization: "Bearer t" }) });
  setSignedInState({ known: true, userId: "user_1" });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetServiceClient();
  setSignedInState({ known: false, userId: null });
});

describe("catalogue", () => {
  it("finds entries by toolkit in any case", () => {
    expect(findIntegration("GoogleCalendar")?.id).toBe("gcal");
    expect(findIntegration("twitter")?.name).toBe("X");
    for (const toolkit of ["slack", "gmail", "googlecalendar", "linear", "notion", "github"])
      expect(findIntegration(toolkit)).toBeDefined();
    expect(findIntegration("gcal")).toBeUndefined();
  });
});

describe("connections tab", () => {
  it("marks capitalised toolkits connected, lists unknown services and disconnects them by encoded id", async () => {
    hub.connections = [
      { id: "c1", toolkit: "SLACK", status: "ACTIVE" },
      { id: "weird/id?x=1", toolkit: "acme", status: "INITIATED" },
    ];
    render(<MindScreen />, { wrapper });
    const connected = await screen.findByRole("region", { name: "Connected" });
    expect(within(connected).getByText("Slack")).toBeInTheDocument();
    expect(within(connected).getByText("Acme")).toBeInTheDocument();
    expect(within(connected).getByText("Connected service")).toBeInTheDocument();
    const acme = within(connected).getByText("Acme").closest("li")!;
    await userEvent.click(within(acme).getByRole("button", { name: "Disconnect" }));
    await waitFor(() => expect(hub.requests).toContain(`DELETE /api/composio/connections/${encodeURIComponent("weird/id?x=1")}`));
    await waitFor(() => expect(screen.queryByText("Acme")).not.toBeInTheDocument());
  });

  it("filters by category and search text and says when nothing matches", async () => {
    render(<MindScreen />, { wrapper });
    await screen.findByRole("region", { name: "Available" });
    await userEvent.click(screen.getByRole("button", { name: "Storage" }));
    expect(screen.getAllByTestId("integration-row").map((r) => r.textContent)).toEqual([
      expect.stringContaining("Google Drive"),
      expect.stringContaining("Dropbox"),
    ]);
    await userEvent.type(screen.getByPlaceholderText("Search integrations…"), "zzz");
    expect(screen.getByText("No integrations matching “zzz”")).toBeInTheDocument();
  });

  it("shows a load failure with the service's detail, as text", async () => {
    hub.fetch.mockImplementation(async () => new Response(JSON.stringify({ detail: "<b>down</b>" }), { status: 503 }));
    render(<MindScreen />, { wrapper });
    expect(await screen.findByText("Failed to load connections: <b>down</b>")).toBeInTheDocument();
  });
});

describe("connect", () => {
  it("opens the https page through the opener and refreshes every 3 s for one minute", async () => {
    vi.useFakeTimers();
    const { result, unmount } = renderHook(() => useConnectIntegration(), { wrapper });
    const invalidate = vi.spyOn(client, "invalidateQueries");
    await act(async () => {
      await result.current.mutateAsync("slack");
    });
    expect(opened).toEqual(["https://127.0.0.1:8443/connect/slack"]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(30_000);
    });
    expect(invalidate).toHaveBeenCalledTimes(10);
    expect(invalidate).toHaveBeenLastCalledWith({ queryKey: ["composio", "connections", "user_1"] });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    expect(invalidate).toHaveBeenCalledTimes(20);
    // A new connect restarts the period; leaving the screen stops it.
    await act(async () => {
      await result.current.mutateAsync("gmail");
      await vi.advanceTimersByTimeAsync(9_000);
    });
    expect(invalidate).toHaveBeenCalledTimes(23);
    unmount();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(invalidate).toHaveBeenCalledTimes(23);
  });

  it.each([
    ["http://example.com/auth", true],
    ["javascript:alert(1)", true],
    ["", true],
  ])("refuses the redirect %j without opening or polling", async (redirect) => {
    hub.redirect = redirect;
    const { result } = renderHook(() => useConnectIntegration(), { wrapper });
    await expect(result.current.mutateAsync("slack")).rejects.toThrow();
    expect(opened).toEqual([]);
  });

  it("follows a connect from the opened page to the active connection, or to the end of the refreshing", async () => {
    vi.useFakeTimers();
    const connected: string[] = [];
    const { result } = renderHook(() => useConnectFlow((toolkit) => connected.push(toolkit)), { wrapper });
    const phase = (toolkit: string) => result.current.phaseOf(toolkit).kind;
    expect(phase("slack")).toBe("idle");
    act(() => result.current.start("Slack"));
    expect(phase("slack")).toBe("opening");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(opened).toEqual(["https://127.0.0.1:8443/connect/slack"]);
    expect(phase("slack")).toBe("waiting");

    // A record the service keeps before the user has authorised is no connection yet.
    // Each step ends between two refreshes (every 3 s), so the last one has been drawn.
    hub.connections = [{ id: "c1", toolkit: "slack", status: "INITIATED" }];
    await act(() => vi.advanceTimersByTimeAsync(3_500));
    expect(phase("slack")).toBe("waiting");
    hub.connections = [{ id: "c1", toolkit: "SLACK", status: "ACTIVE" }];
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(result.current.phaseOf("slack")).toEqual({ kind: "connected", here: true });
    await act(() => vi.advanceTimersByTimeAsync(6_000));
    expect(connected).toEqual(["slack"]);

    // Never authorised: once the minute of refreshing is over, the flow says so.
    act(() => result.current.start("gmail"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(phase("gmail")).toBe("waiting");
    await act(() => vi.advanceTimersByTimeAsync(64_000));
    expect(phase("gmail")).toBe("expired");
    expect(phase("slack")).toBe("connected");
    expect(connected).toEqual(["slack"]);
  });

  it("the hub's Connect says why the service refused and offers the button again", async () => {
    hub.connectRefusal = "Slack is not enabled for this account";
    const user = userEvent.setup();
    render(<MindScreen />, { wrapper });
    const available = await screen.findByRole("region", { name: "Available" });
    const slack = within(available).getByText("Slack").closest("li")!;
    await user.click(within(slack).getByRole("button", { name: "Connect" }));
    expect(await within(slack).findByRole("alert")).toHaveTextContent("Could not connect Slack: Slack is not enabled for this account");
    expect(within(slack).getByRole("button", { name: "Connect" })).toBeEnabled();
    expect(opened).toEqual([]);
  });

  it("fails with Not signed in without a user", async () => {
    setSignedInState({ userId: null });
    const { result } = renderHook(() => useConnectIntegration(), { wrapper });
    await expect(result.current.mutateAsync("slack")).rejects.toThrow("Not signed in");
    expect(hub.requests).toEqual([]);
  });
});

describe("memory tab", () => {
  it("adds, edits only on a change and deletes on a 204", async () => {
    hub.memories = [
      { id: "old", content: "Older fact", updated_at: "2020-01-01T00:00:00Z" },
      { id: "undated", content: "Undated fact" },
      { id: "new", content: "Newer <i>fact</i>", updated_at: new Date(Date.now() - 5 * 60_000).toISOString() },
    ];
    const user = userEvent.setup();
    render(<MindScreen />, { wrapper });
    await user.click(screen.getByRole("tab", { name: /Memory/ }));
    await waitFor(() => expect(screen.getAllByTestId("memory-card")).toHaveLength(3));
    expect(screen.getAllByTestId("memory-card").map((c) => c.querySelector("p")!.textContent)).toEqual([
      "Newer <i>fact</i>",
      "Older fact",
      "Undated fact",
    ]);
    expect(screen.getByText("5 minutes ago")).toBeInTheDocument();

    const card = screen.getAllByTestId("memory-card")[1];
    await user.click(within(card).getByRole("button", { name: "Edit" }));
    await user.click(within(card).getByRole("button", { name: "Save" }));
    expect(hub.requests.filter((r) => r.startsWith("PATCH"))).toEqual([]);
    await user.click(within(card).getByRole("button", { name: "Edit" }));
    const area = within(card).getByRole("textbox");
    await user.clear(area);
    await user.type(area, "Changed fact{Control>}{Enter}{/Control}");
    await waitFor(() => expect(hub.requests).toContain("PATCH /api/mem0/memories/old"));

    await user.click(screen.getByText("Add a memory"));
    await user.type(screen.getByPlaceholderText("What should Ulmio remember?"), "  Likes tea  ");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(hub.memories.map((m) => m.content)).toContain("Likes tea"));

    await user.click(within(screen.getByText("Undated fact").closest("li")!).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(hub.requests).toContain("DELETE /api/mem0/memories/undated"));
    await waitFor(() => expect(screen.queryByText("Undated fact")).not.toBeInTheDocument());
  });

  it("does not load while signed out", async () => {
    setSignedInState({ userId: null });
    const { result } = renderHook(() => useMemories(), { wrapper });
    expect(result.current.fetchStatus).toBe("idle");
    expect(hub.requests).toEqual([]);
  });
});
