// Fills in what the conversation needs from the rest of the web UI. Runs once, when the signed-in
// part of the app loads, before any screen can send a chat request.
import { getDesktopId, grantFileAccess } from "@/bridge";
import { configureChatPorts } from "@/conversation";
import { getAuthHeaders } from "@/signin";
import { SERVICE_BASE_URL } from "@/shell/settings";
import { routerNavigate } from "./navigation";
import { toast } from "@/shell/toaster";

export function wireChat(): void {
  configureChatPorts({
    serviceBaseUrl: () => SERVICE_BASE_URL,
    getAuthHeaders,
    // The same id and grants as the desktop request poller, so that a file attached in the chat
    // is one the agent may read.
    getDesktopId,
    grantFileAccess,
    toast: (kind, message) => {
      toast[kind](message);
    },
    openConnections: () => routerNavigate("/mind"),
  });
}
