// The room token of a voice session, asked of the assistant service for this desktop.
import type { VoiceToken } from "./types";
import { desktopIdHeader, serviceHeaders, serviceUrl, type ServiceClient } from "@/shell/service/client";
import { replyFailure } from "@/shell/service/reply";

export interface VoiceStartRequest {
  conversationId: string | null;
  language: string;
  answerStyle: string;
}

export async function requestVoiceToken(request: VoiceStartRequest, client: ServiceClient): Promise<VoiceToken> {
  const desktopId = client.desktopId();
  const body: Record<string, unknown> = { language: request.language, answer_style: request.answerStyle, desktop_id: desktopId };
  if (request.conversationId) body.conversation_id = request.conversationId;
  const response = await client.fetch(serviceUrl("/api/livekit/token", client), {
    method: "POST",
    headers: { ...desktopIdHeader(client), ...(await serviceHeaders(client)) },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw await replyFailure(response, (status) => `Token request failed: ${status}`);
  const reply = (await response.json()) as { server_url?: unknown; token?: unknown };
  if (typeof reply?.server_url !== "string" || typeof reply.token !== "string") {
    throw new Error("Token request failed: the reply has no server URL or token");
  }
  return { serverUrl: reply.server_url, participantToken: reply.token };
}
