import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetApprovals, useApprovalStore } from "../approvals";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { setSignedInState } from "@/shell/service/session";
import { setDesktopPort } from "../desktop-port";
import { getAgentUser, resetPathPolicy } from "../path-policy";
import { useDesktopRequestPoller } from "../poller";
import { startQueueServer, type QueueServer } from "./desktop-queue-server";
import { FakeDesktop } from "./fake-desktop";

let server: QueueServer;

beforeEach(async () => {
  resetApprovals();
  resetPathPolicy();
  setDesktopPort(new FakeDesktop("/home/ann"));
  server = await startQueueServer();
  await server.control("POST", "/__control/desktop/config", { next_hold_seconds: 0.05 });
  configureServiceClient({ baseUrl: server.url, authHeaders: async () => ({ Authorization: "Bearer u1" }) });
  setSignedInState({ known: false, userId: null });
});
afterEach(async () => {
  await server.close();
  resetApprovals();
  resetServiceClient();
});

describe("useDesktopRequestPoller", () => {
  it("asks nothing until a signed-in user is known", async () => {
    const { unmount } = renderHook(() => useDesktopRequestPoller());
    setSignedInState({ known: true, userId: null });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(server.seen.filter((s) => s.path.startsWith("/api/"))).toEqual([]);
    unmount();
  });

  describe("given a signed-in user", () => {
    beforeEach(() => setSignedInState({ known: true, userId: " u1 " }));

    it("sets the path policy's user and serves the queue", async () => {
      const { unmount } = renderHook(() => useDesktopRequestPoller());
      expect(getAgentUser()).toBe("u1");
      const { request_id } = await server.control<{ request_id: string }>("POST", "/__control/desktop/enqueue", {
        method: "os:info",
        payload: {},
      });
      const [posted] = await server.control<{ body: { result: unknown } }[]>(
        "GET",
        `/__control/desktop/results/${request_id}?wait_seconds=20`,
      );
      expect(posted.body.result).toMatchObject({ type: "linux" });
      unmount();
    });

    it("stopping denies the pending approvals and posts nothing", async () => {
      const { unmount } = renderHook(() => useDesktopRequestPoller());
      await server.control("POST", "/__control/desktop/enqueue", { method: "clipboard:read", payload: {} });
      await vi.waitFor(() => expect(useApprovalStore.getState().pending).not.toBeNull(), { timeout: 10_000 });
      unmount();
      expect(useApprovalStore.getState().pending).toBeNull();
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(server.queue.posted).toEqual([]);
    });
  });
});
