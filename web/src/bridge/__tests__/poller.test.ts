// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetApprovals, useApprovalStore } from "../approvals";
import { setDesktopPort } from "../desktop-port";
import { grantFolderAccess, resetPathPolicy, setAgentUser } from "../path-policy";
import { createServiceClient } from "@/shell/service/client";
import { RESULT_KEEP_MS, RESUMED_ERROR, backoff, runDesktopQueue, wait, type DesktopQueueOptions } from "../poller";
import { startQueueServer, type QueueServer } from "./desktop-queue-server";
import { FakeDesktop } from "./fake-desktop";

const DESKTOP_ID = "desk-0001-abcd";

let server: QueueServer;
let desk: FakeDesktop;
let loop: AbortController;
let running: Promise<void> | null;
let sleeps: number[];
let bearer: Record<string, string>;

/**
 * Sleeps are kept short, so back-off sequences show without waiting for them; those of the loop
 * itself (not of a request's status watcher) are recorded.
 */
const quickSleep = (ms: number, signal: AbortSignal) => {
  if (signal === loop.signal) sleeps.push(ms);
  return wait(Math.min(ms, 2), signal);
};

function start(extra: Partial<DesktopQueueOptions> = {}) {
  running = runDesktopQueue({
    client: createServiceClient({ baseUrl: `${server.url}/`, authHeaders: async () => bearer, desktopId: () => DESKTOP_ID }),
    signal: loop.signal,
    sleep: quickSleep,
    userId: "user_1",
    ...extra,
  });
}

async function postedFor(requestId: string) {
  return server.control<{ body: Record<string, unknown>; status: number }[]>(
    "GET",
    `/__control/desktop/results/${requestId}?wait_seconds=20`,
  );
}

async function enqueue(method: string, payload: Record<string, unknown>) {
  return (await server.control<{ request_id: string }>("POST", "/__control/desktop/enqueue", { method, payload })).request_id;
}

beforeEach(async () => {
  resetApprovals();
  resetPathPolicy();
  desk = new FakeDesktop("/home/ann");
  desk.dir("/home/ann/Proj").file("/home/ann/Proj/a.txt", "abc");
  setDesktopPort(desk);
  setAgentUser("user_1");
  await grantFolderAccess("/home/ann/Proj", true);
  server = await startQueueServer();
  await server.control("POST", "/__control/desktop/config", { next_hold_seconds: 0.05 });
  loop = new AbortController();
  running = null;
  sleeps = [];
  bearer = { Authorization: "Bearer user_1" };
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(async () => {
  loop.abort();
  await running;
  await server.close();
  resetApprovals();
  vi.restoreAllMocks();
});

describe("the back-off", () => {
  it("grows 400, 800, 1600, 3200 and then stays at 5000 ms", () => {
    expect([0, 1, 2, 3, 4, 5, 9].map(backoff)).toEqual([400, 800, 1_600, 3_200, 5_000, 5_000, 5_000]);
  });
});

describe("given a signed-in desktop polling the queue", () => {
  it("runs a queued request and posts its result with the desktop id and bearer", async () => {
    start();
    const id = await enqueue("fs:info", { path: "/home/ann/Proj/a.txt" });
    const [posted] = await postedFor(id);
    expect(posted.status).toBe(200);
    expect(posted.body).toMatchObject({ request_id: id, error: null, result: { size: 3, isFile: true } });
    const next = server.seen.find((s) => s.path === "/api/chat/desktop/next")!;
    expect(next.headers).toMatchObject({ "x-ulmio-desktop-id": DESKTOP_ID, authorization: "Bearer user_1", accept: "application/json" });
  });

  it("posts a refusal's message, and nothing runs", async () => {
    start();
    const id = await enqueue("fs:read", { path: "/etc/shadow" });
    const [posted] = await postedFor(id);
    expect(posted.body).toEqual({
      request_id: id,
      error: 'Access denied: "/etc/shadow" is not in any granted folder. Ask for access to its folder first.',
    });
    expect(useApprovalStore.getState().pending).toBeNull();
  });

  it('posts "Desktop action failed" for a plain-text failure and cuts long messages to 1,000', async () => {
    desk.commands.open_app = () => {
      throw 'Failed to launch app: no application named "X" was found';
    };
    start();
    const plain = await enqueue("os:openApp", { name: "X" });
    expect((await postedFor(plain))[0].body).toEqual({ request_id: plain, error: "Desktop action failed" });
    const long = await enqueue("os:openUrl", { url: "x".repeat(2_000) });
    expect(((await postedFor(long))[0].body.error as string).length).toBe(1_000);
  });

  it("answers an unknown method with the refusal", async () => {
    start();
    const id = await enqueue("toString", {});
    expect((await postedFor(id))[0].body).toEqual({ request_id: id, error: 'Unsupported desktop method: "toString"' });
  });

  describe("when the service cancels a request waiting for approval", () => {
    it("closes the question and posts the refusal; nothing is written", async () => {
      start();
      const id = await enqueue("fs:write", { path: "/home/ann/Proj/b.txt", content: "x" });
      await vi.waitFor(() => expect(useApprovalStore.getState().pending).not.toBeNull(), { timeout: 10_000 });
      await server.control("POST", `/__control/desktop/cancel/${id}`);
      const [posted] = await postedFor(id);
      expect(posted.body).toEqual({ request_id: id, error: "Action denied by user" });
      expect(posted.status).toBe(410);
      expect(useApprovalStore.getState().pending).toBeNull();
      expect(desk.nodes.has("/home/ann/Proj/b.txt")).toBe(false);
    });
  });

  describe("when the user signs out while a request runs", () => {
    it("posts nothing for it", async () => {
      start();
      const id = await enqueue("fs:write", { path: "/home/ann/Proj/b.txt", content: "x" });
      await vi.waitFor(() => expect(useApprovalStore.getState().pending).not.toBeNull(), { timeout: 10_000 });
      loop.abort();
      await running;
      expect(server.queue.posted).toEqual([]);
      expect(server.queue.requests.get(id)!.state).toBe("active");
    });
  });
});

describe("failures slow the loop down", () => {
  it("waits with growing back-off while no bearer header is available, asking nothing", async () => {
    bearer = {};
    start();
    await vi.waitFor(() => expect(sleeps.length).toBeGreaterThanOrEqual(7), { timeout: 10_000 });
    expect(sleeps.slice(0, 7)).toEqual([400, 800, 1_600, 3_200, 5_000, 5_000, 5_000]);
    expect(server.seen.filter((s) => s.path.startsWith("/api/"))).toEqual([]);
  });

  it("backs off on failure statuses and starts over after a good answer", async () => {
    await server.control("POST", "/__control/desktop/config", { next_statuses: [500, 401, 429, 403] });
    start();
    const id = await enqueue("fs:info", { path: "/home/ann/Proj/a.txt" });
    await postedFor(id);
    expect(sleeps).toEqual([400, 800, 1_600, 3_200]);
    await server.control("POST", "/__control/desktop/config", { next_statuses: [503] });
    await vi.waitFor(() => expect(sleeps).toHaveLength(5), { timeout: 10_000 });
    expect(sleeps[4]).toBe(400);
  });

  it("skips a malformed request without answering it", async () => {
    for (const bad of [
      { request_id: "r1", method: "fs:info", payload: [] },
      { request_id: "", method: "fs:info", payload: {} },
      { request_id: "r3", payload: {} },
      "text",
    ]) {
      await server.control("POST", "/__control/desktop/enqueue-raw", bad);
    }
    start();
    const id = await enqueue("fs:info", { path: "/home/ann/Proj/a.txt" });
    await postedFor(id);
    expect(sleeps.slice(0, 4)).toEqual([400, 800, 1_600, 3_200]);
    expect(server.queue.posted.map((p) => p.request_id)).toEqual([id]);
  });
});

describe("posting the result", () => {
  it.each([
    [[409], 1, "ends at once when the request is gone"],
    [[404], 1, "ends at once when the request is unknown"],
    [[400], 1, "gives up on a status it cannot fix"],
    [[503], 2, "retries a server failure after the back-off"],
    [[401, 429], 3, "retries a refused sign-in and a rate limit"],
    [Array(30).fill(500), 31, "keeps the result of an action that ran while the service fails, and posts it once it answers"],
  ])("answered %j: %i post(s), it %s", async (statuses, posts) => {
    await server.control("POST", "/__control/desktop/config", { result_statuses: statuses });
    start();
    const id = await enqueue("fs:info", { path: "/home/ann/Proj/a.txt" });
    const marker = await enqueue("os:info", {});
    await postedFor(marker);
    expect(server.queue.posted.filter((p) => p.request_id === id)).toHaveLength(posts);
  });

  it("gives a result up only once it is older than the keep limit, then takes the next request", async () => {
    await server.control("POST", "/__control/desktop/config", { result_statuses: Array(1_000).fill(503) });
    let clock = 0;
    // Each post attempt reads the clock once; a minute passes between two.
    start({ now: () => (clock += 60_000) });
    const id = await enqueue("fs:info", { path: "/home/ann/Proj/a.txt" });
    await vi.waitFor(() => expect(console.warn).toHaveBeenCalledWith(`[desktop-queue] result for ${id} given up`), { timeout: 10_000 });
    const tries = server.queue.posted.filter((p) => p.request_id === id).length;
    expect(tries).toBeGreaterThan(1);
    expect(tries).toBeLessThanOrEqual(RESULT_KEEP_MS / 60_000);
  });
});

describe("when the user signs out or changes while a request is being prepared", () => {
  // The grants are restored between taking a request and running it; the sign-in state may
  // change during that await. Nothing of the old user's request may run or be answered.
  it.each([
    [
      "signs out",
      () => {
        loop.abort();
        setAgentUser(null);
      },
    ],
    ["is replaced by another user before the loop is stopped", () => setAgentUser("user_2")],
  ])("the user %s: the request is not run and nothing is posted", async (_, change) => {
    let restores = 0;
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const run = vi.fn(async () => ({ ok: true }));
    start({
      run,
      restore: () => (++restores === 2 ? held : Promise.resolve()),
    });
    const id = await enqueue("fs:info", { path: "/home/ann/Proj/a.txt" });
    await vi.waitFor(() => expect(restores).toBe(2), { timeout: 10_000 });
    change();
    release();
    await running;
    expect(run).not.toHaveBeenCalled();
    expect(server.queue.posted).toEqual([]);
    expect(server.queue.requests.get(id)!.state).toBe("active");
  });

  it("a result whose user changed while the action ran is not posted", async () => {
    const run = vi.fn(async () => {
      setAgentUser("user_2");
      return { ok: true };
    });
    start({ run });
    await enqueue("os:info", {});
    await running;
    expect(run).toHaveBeenCalledTimes(1);
    expect(server.queue.posted).toEqual([]);
  });
});

describe("when the desktop application holds the wait", () => {
  let marks: string[];
  /** The wait as the application holds it: the same service, with `resumed` set for the given ids. */
  const held = (resumed: Set<string> = new Set()): Partial<DesktopQueueOptions> => ({
    takeNext: async (auth) => {
      const response = await fetch(`${server.url}/api/chat/desktop/next`, {
        headers: { ...auth, Accept: "application/json", "X-Ulmio-Desktop-Id": DESKTOP_ID },
      });
      const text = response.status === 200 ? await response.text() : "";
      const id = text === "" ? undefined : (JSON.parse(text) as { request_id?: string }).request_id;
      return { status: response.status, json: async () => JSON.parse(text) as unknown, resumed: id !== undefined && resumed.has(id) };
    },
    mark: async (id, finished) => {
      marks.push(`${finished ? "finished" : "started"} ${id}`);
    },
  });

  beforeEach(() => {
    marks = [];
  });

  it("marks a request started before it runs and finished once its result is posted", async () => {
    const run = vi.fn(async () => {
      marks.push("ran");
      return { ok: true };
    });
    const id = await enqueue("os:info", {});
    start({ ...held(), run });
    await postedFor(id);
    await vi.waitFor(() => expect(marks).toEqual([`started ${id}`, "ran", `finished ${id}`]));
  });

  it("answers a request an earlier page started as failed, without running it again", async () => {
    const run = vi.fn(async () => ({ ok: true }));
    const id = await enqueue("os:openApp", { name: "Editor" });
    start({ ...held(new Set([id])), run });
    const [posted] = await postedFor(id);
    expect(posted.body).toEqual({ request_id: id, error: RESUMED_ERROR });
    expect(run).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(marks).toEqual([`finished ${id}`]));
  });

  it("lets go of a malformed request with an id, so it does not come back", async () => {
    let calls = 0;
    const run = vi.fn(async () => ({ ok: true }));
    start({
      ...held(),
      run,
      takeNext: async () => {
        calls += 1;
        return calls === 1
          ? { status: 200, json: async () => ({ request_id: "r-bad", method: "", payload: {} }), resumed: false }
          : new Promise<never>(() => {});
      },
    });
    await vi.waitFor(() => expect(marks).toEqual(["finished r-bad"]));
    expect(run).not.toHaveBeenCalled();
  });

  it("stops at once when signed out while the held wait goes on", async () => {
    let asked = false;
    start({
      ...held(),
      takeNext: () => {
        asked = true;
        return new Promise<never>(() => {});
      },
    });
    await vi.waitFor(() => expect(asked).toBe(true));
    loop.abort();
    await running;
    expect(marks).toEqual([]);
  });
});
