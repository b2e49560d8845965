// Fills in what the conversation needs from the rest of the web UI. Runs once, when the signed-in
// part of the app loads, before any screen can send a chat request.
import { useMemo } from "react";
import { grantFileAccess } from "@/bridge";
import { configureChatPorts } from "@/conversation";
import { useIntegrationConnections } from "@/hub/queries";
import { routerNavigate } from "./navigation";
import { toast } from "@/shell/toaster";

export function wireChat(): void {
  configureChatPorts({
    // The same grants as the desktop request poller, so that a file attached in the chat is one
    // the agent may read.
    grantFileAccess,
    toast: (kind, message) => {
      toast[kind](message);
    },
    openConnections: () => routerNavigate("/mind"),
    useConnectedToolkits,
  });
}

/** The toolkits of the signed-in user's integration connections whose status is active. */
export function useConnectedToolkits(): string[] {
  const { data } = useIntegrationConnections();
  return useMemo(
    () =>
      // The service's answer is read leniently: anything but a list of connections lists none.
      (Array.isArray(data) ? data : [])
        .filter((c) => typeof c?.status === "string" && c.status.toLowerCase() === "active" && typeof c.toolkit === "string")
        .map((c) => c.toolkit),
    [data],
  );
}
