import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellEvent } from "@/shell/api/core";
import type { ClientJSON } from "../fapi-mappers";

// The shell as the page sees it: the window label, the event dispatcher and the IPC scheme.
let handlers: Array<(e: ShellEvent<unknown>) => void> = [];
let emitted: unknown[] = [];

async function loadEvents() {
  vi.resetModules();
  handlers = [];
  emitted = [];
  Object.defineProperty(window, "__ULMIO_SHELL_WINDOW__", { value: { label: "main" }, configurable: true });
  Object.defineProperty(window, "__ULMIO_SHELL_EVENTS__", {
    value: { register: (_id: number, _event: string, h: (e: ShellEvent<unknown>) => void) => handlers.push(h), unregister: () => {} },
    configurable: true,
  });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      if (url.endsWith(encodeURIComponent("plugin:event|emit"))) emitted.push(JSON.parse(init.body as string));
      return new Response("null");
    }),
  );
  return import("../events");
}

const deliver = (payload: unknown) => handlers.forEach((h) => h({ event: "plugin-clerk-auth-cb", id: 1, payload }));

function received(id: string, last: string | null, sessions: string[]): ClientJSON {
  return { object: "client", id, last_active_session_id: last, sessions: sessions.map((s) => ({ id: s })) };
}

let debug: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  debug = vi.spyOn(console, "debug").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (window as any).__ULMIO_SHELL_EVENTS__;
  delete (window as any).__ULMIO_SHELL_WINDOW__;
});

describe("authEventChanged", () => {
  const ours = { id: "c1", lastActiveSessionId: "s1", sessions: [{ id: "s1" }, { id: "s2" }] };
  it.each([
    ["the SDK has no client", null, received("c1", "s1", ["s1", "s2"]), true],
    ["the same client, session and set in another order", ours, received("c1", "s1", ["s2", "s1"]), false],
    ["another client id", ours, received("c2", "s1", ["s1", "s2"]), true],
    ["another last active session", ours, received("c1", "s2", ["s1", "s2"]), true],
    ["a session fewer", ours, received("c1", "s1", ["s1"]), true],
    ["another session of the same count", ours, received("c1", "s1", ["s1", "s3"]), true],
    ["signed out on both sides", { id: "c1", lastActiveSessionId: null, sessions: [] }, received("c1", null, []), false],
  ])("%s → %s", async (_what, sdk, client, changed) => {
    const { authEventChanged } = await loadEvents();
    expect(authEventChanged(sdk, client)).toBe(changed);
  });
});

describe("the auth event", () => {
  it("goes to every target with this window as source and its tokens masked in the log", async () => {
    const { emitAuthEvent } = await loadEvents();
    const payload = {
      client: received("c1", null, []),
      session: { object: "session", last_active_token: { jwt: "secret.jwt.value" } },
      user: null,
      organization: null,
    };
    emitAuthEvent(payload);
    await vi.waitFor(() => expect(emitted).toHaveLength(1));
    expect(emitted[0]).toEqual({ event: "plugin-clerk-auth-cb", payload: { source: "main", payload } });
    expect(JSON.stringify(debug.mock.calls)).not.toContain("secret.jwt.value");
    expect(debug).toHaveBeenCalledWith("Plugin:clerk: emitting auth event", expect.anything());
  });

  it("from this window is ignored; from the native half with the same state only logs its arrival", async () => {
    const { listenAuthEvents } = await loadEvents();
    await listenAuthEvents({ client: { id: "c1", lastActiveSessionId: "s1", sessions: [{ id: "s1" }] } });
    deliver({ source: "main", payload: { client: received("c9", null, []) } });
    expect(debug).not.toHaveBeenCalled();
    deliver({ source: "native", payload: { client: received("c1", "s1", ["s1"]) } });
    expect(debug.mock.calls.map((c: unknown[]) => c[0])).toEqual(["Plugin:clerk: received auth event"]);
  });

  it("from the native half with another session says it refreshes", async () => {
    const { listenAuthEvents } = await loadEvents();
    await listenAuthEvents({ client: { id: "c1", lastActiveSessionId: "s1", sessions: [{ id: "s1" }] } });
    deliver({ source: "native", payload: { client: received("c1", null, []) } });
    expect(debug.mock.calls.map((c: unknown[]) => c[0])).toEqual(["Plugin:clerk: received auth event", "Plugin:clerk: refreshing session"]);
  });
});
