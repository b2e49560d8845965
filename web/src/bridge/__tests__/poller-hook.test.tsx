import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useApprovalStore } from "../approvals";
import { setSignedInState } from "@/shell/service/session";
import { getAgentUser } from "../path-policy";
import { useDesktopRequestPoller } from "../poller";
import type { QueueServer } from "./desktop-queue-server";
import { startPollerTestbed, stopPollerTestbed } from "./poller-testbed";

let server: QueueServer;

beforeEach(async () => {
  server = await startPollerTestbed();
  setSignedInState({ known: false, userId: null });
});
afterEach(() => stopPollerTestbed(server));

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
