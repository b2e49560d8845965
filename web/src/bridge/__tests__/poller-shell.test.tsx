import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// In the app the wait for work and the result post are held by the desktop side: a stand-in for
// its commands that calls the test's queue server as the app does, finishes a request whose result
// the service settled as the app does, and records what the page asked of it.
const shell = vi.hoisted(() => ({
  url: "",
  takes: [] as Array<{ user: string; authorization: string }>,
  marks: [] as Array<[string, boolean]>,
}));
vi.mock("@/shell/api/core", async (importOriginal) => ({ ...(await importOriginal<object>()), isShell: () => true }));
vi.mock("@/shell/api/commands", async (importOriginal) => ({
  ...(await importOriginal<object>()),
  desktopQueueNext: async (user: string, authorization: string, desktopId: string) => {
    shell.takes.push({ user, authorization });
    const response = await fetch(`${shell.url}/api/chat/desktop/next`, {
      headers: { Authorization: authorization, "X-Ulmio-Desktop-Id": desktopId, "X-Held-By": "desktop" },
    });
    return { status: response.status, body: await response.text(), resumed: false };
  },
  desktopQueueMark: async (_user: string, requestId: string, finished: boolean) => {
    shell.marks.push([requestId, finished]);
    return null;
  },
  desktopQueueMarkStartedAhead: async (_user: string, requestId: string) => {
    shell.marks.push([requestId, false]);
    return null;
  },
  desktopQueuePost: async (_user: string, authorization: string, desktopId: string, requestId: string, body: string) => {
    const response = await fetch(`${shell.url}/api/chat/desktop/result`, {
      method: "POST",
      headers: {
        Authorization: authorization,
        "X-Ulmio-Desktop-Id": desktopId,
        "X-Held-By": "desktop",
        "Content-Type": "application/json",
      },
      body,
    });
    if (response.status === 200) shell.marks.push([requestId, true]);
    return { status: response.status };
  },
}));

import { setSignedInState } from "@/shell/service/session";
import { useDesktopRequestPoller } from "../poller";
import type { QueueServer } from "./desktop-queue-server";
import { startPollerTestbed, stopPollerTestbed } from "./poller-testbed";

let server: QueueServer;

beforeEach(async () => {
  server = await startPollerTestbed();
  shell.url = server.url;
  shell.takes = [];
  shell.marks = [];
  setSignedInState({ known: true, userId: " u1 " });
});
afterEach(() => stopPollerTestbed(server));

describe("useDesktopRequestPoller in the app", () => {
  it("waits for work and posts the result through the desktop, so a request outlives the page, and marks it started and finished once", async () => {
    const { unmount } = renderHook(() => useDesktopRequestPoller());
    const { request_id } = await server.control<{ request_id: string }>("POST", "/__control/desktop/enqueue", {
      method: "os:info",
      payload: {},
    });
    const [posted] = await server.control<{ status: number; body: { result: unknown } }[]>(
      "GET",
      `/__control/desktop/results/${request_id}?wait_seconds=20`,
    );
    expect(posted.status).toBe(200);
    expect(posted.body.result).toMatchObject({ type: "linux" });
    await vi.waitFor(() =>
      expect(shell.marks).toEqual([
        [request_id, false],
        [request_id, true],
      ]),
    );
    unmount();

    expect(shell.takes[0]).toEqual({ user: "u1", authorization: "Bearer u1" });
    // The page itself never waited at the service, nor posted to it.
    for (const path of ["/api/chat/desktop/next", "/api/chat/desktop/result"]) {
      const calls = server.seen.filter((s) => s.path === path);
      expect(calls.length).toBeGreaterThan(0);
      expect(calls.every((s) => s.headers["x-held-by"] === "desktop")).toBe(true);
    }
  });
});
