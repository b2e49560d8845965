// The desktop request poller's surroundings in a test: fresh approvals and path policy, a fake
// desktop, and the test queue server as the service, holding each wait 50 ms.
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { resetApprovals } from "../approvals";
import { setDesktopPort } from "../desktop-port";
import { resetPathPolicy } from "../path-policy";
import { startQueueServer, type QueueServer } from "./desktop-queue-server";
import { FakeDesktop } from "./fake-desktop";

export async function startPollerTestbed(): Promise<QueueServer> {
  resetApprovals();
  resetPathPolicy();
  setDesktopPort(new FakeDesktop("/home/ann"));
  const server = await startQueueServer();
  await server.control("POST", "/__control/desktop/config", { next_hold_seconds: 0.05 });
  configureServiceClient({ baseUrl: server.url, authHeaders: async () => ({ Authorization: "Bearer u1" }) });
  return server;
}

export async function stopPollerTestbed(server: QueueServer): Promise<void> {
  await server.close();
  resetApprovals();
  resetServiceClient();
}
