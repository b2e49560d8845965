// The web UI's only client of the assistant service's chat interface.
import { attachmentToWire, firstText, isRecord, listOf, toChatMessage, toConversation, toProject } from "./normalize";
import { ChatStreamReader, readChatStream, toChatStreamEvent } from "./stream";
import type { ChatMessage, ChatSendRequest, ChatStreamEvent, Conversation, Project } from "./types";
import { desktopIdHeader, serviceClient, serviceUrl } from "@/shell/service/client";
import { replyJson } from "@/shell/service/reply";

const enc = encodeURIComponent;

/** The failure text of a non-2xx reply, from its "detail", "message" or "error". */
export async function chatErrorText(response: Response): Promise<string> {
  const fallback = `Request failed (${response.status})`;
  const body = await replyJson(response);
  if (!isRecord(body)) return fallback;
  if (typeof body.detail === "string") return body.detail;
  if (Array.isArray(body.detail) && isRecord(body.detail[0])) {
    return firstText(body.detail[0], "msg", "message") ?? fallback;
  }
  return firstText(body, "message", "error") ?? fallback;
}

export class ChatRequestError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = "ChatRequestError";
  }
}

/** What the user reads when the service cannot be reached, whichever layer noticed it. */
export const SERVICE_UNREACHABLE = "Ulmio cannot reach the assistant service right now. Check your connection and try again.";

const isAbortFailure = (failure: unknown) => (failure instanceof DOMException || failure instanceof Error) && failure.name === "AbortError";

/**
 * Without a connection, the session token (from the sign-in library) or the request itself
 * fails with a text meant for developers; the user gets the app's own words instead.
 */
async function reachService<T>(step: () => Promise<T> | T): Promise<T> {
  try {
    return await step();
  } catch (failure) {
    if (isAbortFailure(failure)) throw failure;
    throw new ChatRequestError(SERVICE_UNREACHABLE, 0);
  }
}

/** Sends one request of the chat interface with the desktop id and the bearer header. */
export async function chatRequest(path: string, options: RequestInit = {}): Promise<Response> {
  const headers = new Headers(options.headers);
  const client = serviceClient();
  for (const [name, value] of Object.entries(desktopIdHeader(client))) headers.set(name, value);
  const auth = await reachService(() => client.authHeaders());
  for (const [name, value] of Object.entries(auth)) headers.set(name, value);
  if (options.body !== undefined && options.body !== null && !headers.has("Content-Type")) {
    headers.set("Content-Type", "application/json");
  }
  const response = await reachService(() => client.fetch(serviceUrl(`/api/chat${path}`, client), { ...options, headers }));
  if (!response.ok) throw new ChatRequestError(await chatErrorText(response), response.status);
  return response;
}

async function readJson(response: Response): Promise<unknown> {
  if (response.status === 204) return null;
  const text = await response.text();
  return text === "" ? null : JSON.parse(text);
}

async function callJson(path: string, options: RequestInit = {}): Promise<unknown> {
  return readJson(await chatRequest(path, options));
}

/** JSON without the keys whose value is absent. */
function jsonBody(fields: Record<string, unknown>): string {
  return JSON.stringify(Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined)));
}

function present<T>(value: T | null): value is T {
  return value !== null;
}

export async function fetchConversations(search: string, signal?: AbortSignal): Promise<Conversation[]> {
  const query = new URLSearchParams({ limit: "100" });
  const trimmed = search.trim();
  if (trimmed !== "") query.set("query", trimmed);
  const reply = await callJson(`/conversations?${query}`, { signal });
  return listOf(reply, "conversations", "items").map(toConversation).filter(present);
}

export async function fetchProjects(signal?: AbortSignal): Promise<Project[]> {
  const reply = await callJson("/projects", { signal });
  return listOf(reply, "projects", "items").map(toProject).filter(present);
}

const INVALID_PROJECT = "The server returned an invalid project.";
const INVALID_CONVERSATION = "The server returned an invalid conversation.";

export async function postProject(name: string): Promise<Project> {
  const project = toProject(await callJson("/projects", { method: "POST", body: jsonBody({ name }) }));
  if (!project) throw new Error(INVALID_PROJECT);
  return project;
}

export async function patchProjectName(id: string, name: string): Promise<Project> {
  const project = toProject(await callJson(`/projects/${enc(id)}`, { method: "PATCH", body: jsonBody({ name }) }));
  if (!project) throw new Error(INVALID_PROJECT);
  return project;
}

export async function removeProject(id: string): Promise<void> {
  await chatRequest(`/projects/${enc(id)}`, { method: "DELETE" });
}

function conversationOf(reply: unknown): Conversation | null {
  return toConversation(isRecord(reply) && isRecord(reply.conversation) ? reply.conversation : reply);
}

export async function postConversation(title?: string, projectId?: string): Promise<Conversation> {
  const reply = await callJson("/conversations", {
    method: "POST",
    body: jsonBody({ title: title || undefined, project_id: projectId || undefined }),
  });
  const conversation = conversationOf(reply);
  if (!conversation) throw new Error(INVALID_CONVERSATION);
  return conversation;
}

export async function patchConversationTitle(id: string, title: string): Promise<Conversation> {
  const reply = await callJson(`/conversations/${enc(id)}`, { method: "PATCH", body: jsonBody({ title }) });
  const now = new Date().toISOString();
  return conversationOf(reply) ?? { id, title, createdAt: now, updatedAt: now };
}

export async function patchConversationProject(id: string, projectId: string | null): Promise<Conversation> {
  const reply = await callJson(`/conversations/${enc(id)}`, {
    method: "PATCH",
    body: JSON.stringify({ project_id: projectId }),
  });
  const conversation = toConversation(reply);
  if (!conversation) throw new Error(INVALID_CONVERSATION);
  return conversation;
}

export async function removeConversation(id: string): Promise<void> {
  await chatRequest(`/conversations/${enc(id)}`, { method: "DELETE" });
}

export async function fetchMessages(conversationId: string, signal?: AbortSignal): Promise<ChatMessage[]> {
  const reply = await callJson(`/conversations/${enc(conversationId)}/messages?limit=200`, { signal });
  return listOf(reply, "messages", "items")
    .map((item) => toChatMessage(item, conversationId))
    .filter(present);
}

/** Sends the user's message and reads the streamed reply to its end. */
export async function streamChatReply(
  conversationId: string,
  request: ChatSendRequest,
  onEvent: (event: ChatStreamEvent) => void,
  signal?: AbortSignal,
): Promise<void> {
  const response = await chatRequest(`/conversations/${enc(conversationId)}/stream`, {
    method: "POST",
    signal,
    headers: { Accept: "application/x-ndjson, text/event-stream, application/json" },
    body: jsonBody({
      content: request.content,
      client_message_id: request.clientMessageId,
      model: request.model,
      reasoning: request.reasoning,
      language: request.language,
      answer_style: request.answerStyle,
      attachments: request.attachments.map(attachmentToWire),
    }),
  });
  const isJson = (response.headers.get("Content-Type") ?? "").toLowerCase().startsWith("application/json");
  if (response.body && !isJson) {
    await readChatStream(response.body, onEvent);
    return;
  }
  if (response.status === 204) return;
  // A reply labelled as plain JSON is read whole. When it is one JSON value (possibly spread
  // over several lines) it is the whole reply, so it counts as finished even when the record
  // itself is no finish event: a cut body would not parse. When it is not one value, it is a
  // newline-delimited stream under the wrong label, read record by record like any stream.
  const text = await response.text();
  if (text.trim() === "") return;
  let reply: unknown;
  try {
    reply = JSON.parse(text);
  } catch {
    const reader = new ChatStreamReader(onEvent);
    reader.push(new TextEncoder().encode(text));
    reader.end();
    return;
  }
  const event = toChatStreamEvent(reply);
  if (!event) return;
  onEvent(event);
  if (event.type !== "finish" && event.type !== "error") onEvent({ type: "finish" });
}
