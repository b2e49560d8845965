// The room token of a voice session, asked of the assistant service for this desktop.
import type { VoiceToken } from "./types";
import { trimBaseUrl } from "@/shell/service/base-url";
import { DESKTOP_ID_HEADER } from "@/shell/service/desktop-id";
import { replyFailure } from "@/shell/service/reply";

export interface VoiceStartRequest {
  conversationId: string | null;
  language: string;
  answerStyle: string;
}

export interface VoiceTokenPorts {
  serviceBaseUrl: () => string;
  getAuthHeaders: () => Promise<Record<string, string>> | Record<string, string>;
  getDesktopId: () => string;
  fetch?: typeof fetch;
}

export async function requestVoiceToken(request: VoiceStartRequest, ports: VoiceTokenPorts): Promise<VoiceToken> {
  const desktopId = ports.getDesktopId();
  const body: Record<string, unknown> = { language: request.language, answer_style: request.answerStyle, desktop_id: desktopId };
  if (request.conversationId) body.conversation_id = request.conversationId;
  const response = await (ports.fetch ?? fetch)(`${trimBaseUrl(ports.serviceBaseUrl())}/api/livekit/token`, {
    method: "POST",
    headers: { "Content-Type": "application/json", [DESKTOP_ID_HEADER]: desktopId, ...(await ports.getAuthHeaders()) },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw await replyFailure(response, "Token request failed");
  const reply = (await response.json()) as { server_url?: unknown; token?: unknown };
  if (typeof reply?.server_url !== "string" || typeof reply.token !== "string") {
    throw new Error("Token request failed: the reply has no server URL or token");
  }
  return { serverUrl: reply.server_url, participantToken: reply.token };
}
