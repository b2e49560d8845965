// Lenient readers of the service's records: snake_case or camelCase keys, several aliases per
// field, defaults for what is missing. A record that cannot give an id is dropped (null).
import type {
  ChatAttachment,
  ChatMessage,
  ChatRole,
  Conversation,
  MessageStatus,
  Project,
  ReasoningEffort,
  RequestedModel,
  ToolActivity,
  ToolStatus,
} from "./types";

export type Rec = Record<string, unknown>;

export function isRecord(value: unknown): value is Rec {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function asRecord(value: unknown): Rec {
  return isRecord(value) ? value : {};
}

/** The value of the first key that holds a non-empty text. */
export function firstText(record: Rec, ...keys: string[]): string | undefined {
  for (const key of keys) {
    const value = record[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return undefined;
}

/** The value of the first key that is neither absent nor null. */
export function firstPresent(record: Rec, ...keys: string[]): unknown {
  for (const key of keys) {
    const value = record[key];
    if (value !== undefined && value !== null) return value;
  }
  return undefined;
}

export function firstNumber(record: Rec, ...keys: string[]): number | undefined {
  for (const key of keys) {
    const value = record[key];
    if (typeof value === "number" && Number.isFinite(value)) return value;
  }
  return undefined;
}

const SECONDS_LIMIT = 10_000_000_000;

/** A parseable date text stays as it is; numbers below 1e10 are seconds, others milliseconds. */
export function timestamp(value: unknown, now: () => Date = () => new Date()): string {
  if (typeof value === "string" && value !== "" && !Number.isNaN(Date.parse(value))) return value;
  if (typeof value === "number" && Number.isFinite(value)) {
    const date = new Date(value < SECONDS_LIMIT ? value * 1000 : value);
    if (!Number.isNaN(date.getTime())) return date.toISOString();
  }
  return now().toISOString();
}

/** Tool inputs and outputs often arrive as JSON text; such a text is replaced by what it holds. */
export function jsonLooking(value: unknown): unknown {
  if (typeof value !== "string") return value;
  const trimmed = value.trim();
  if (!trimmed.startsWith("{") && !trimmed.startsWith("[")) return value;
  try {
    return JSON.parse(trimmed);
  } catch {
    return value;
  }
}

export function contentText(value: unknown): string {
  if (typeof value === "string") return value;
  if (!Array.isArray(value)) return "";
  let text = "";
  for (const item of value) {
    if (typeof item === "string") text += item;
    else if (isRecord(item)) text += firstText(item, "text", "output_text", "content", "value") ?? "";
  }
  return text;
}

export function modelLabel(value: string | undefined): string | undefined {
  if (value === undefined) return undefined;
  const lower = value.toLowerCase();
  if (lower === "vexa" || lower.includes("gpt-5.6-vexa")) return "Default";
  if (lower === "brond" || lower.includes("gpt-5.6-brond")) return "Pro";
  return value;
}

export function toConversation(value: unknown): Conversation | null {
  if (!isRecord(value)) return null;
  const id = firstText(value, "id", "conversation_id", "conversationId");
  if (id === undefined) return null;
  const createdAt = timestamp(firstPresent(value, "created_at", "createdAt"));
  const updatedRaw = firstPresent(value, "updated_at", "updatedAt");
  const conversation: Conversation = {
    id,
    title: firstText(value, "title", "name") ?? "New conversation",
    createdAt,
    updatedAt: updatedRaw === undefined ? createdAt : timestamp(updatedRaw),
  };
  const projectId = firstText(value, "project_id", "projectId");
  if (projectId !== undefined) conversation.projectId = projectId;
  const preview = firstText(value, "last_message_preview", "lastMessagePreview", "preview");
  if (preview !== undefined) conversation.lastMessagePreview = preview;
  const count = firstNumber(value, "message_count", "messageCount");
  if (count !== undefined) conversation.messageCount = count;
  return conversation;
}

export function toProject(value: unknown): Project | null {
  if (!isRecord(value)) return null;
  const id = firstText(value, "id", "project_id", "projectId");
  if (id === undefined) return null;
  const createdAt = timestamp(firstPresent(value, "created_at", "createdAt"));
  const updatedRaw = firstPresent(value, "updated_at", "updatedAt");
  return {
    id,
    name: firstText(value, "name", "title") ?? "Untitled project",
    createdAt,
    updatedAt: updatedRaw === undefined ? createdAt : timestamp(updatedRaw),
  };
}

const KEPT_TOOL_STATUSES: ReadonlySet<string> = new Set(["pending", "running", "stopped", "error"]);

export function toToolActivity(value: unknown, fallbackId: string = crypto.randomUUID()): ToolActivity {
  const outer = asRecord(value);
  const inner = [outer.tool, outer.tool_call, outer.call].find(isRecord);
  const merged: Rec = inner ? { ...outer, ...inner } : outer;

  const error = firstText(merged, "error") ?? firstText(outer, "error");
  let status: ToolStatus;
  if (error !== undefined) status = "error";
  else {
    const raw = firstPresent(merged, "status") ?? firstPresent(outer, "status");
    if (typeof raw === "string" && KEPT_TOOL_STATUSES.has(raw)) status = raw as ToolStatus;
    else status = raw === "failed" ? "error" : "complete";
  }

  const tool: ToolActivity = {
    id: firstText(merged, "id", "tool_call_id", "toolCallId", "call_id") ?? firstText(outer, "id") ?? fallbackId,
    name: firstText(merged, "name", "tool_name", "toolName", "kind") ?? firstText(outer, "kind") ?? "tool",
    status,
  };
  const title = firstText(merged, "title", "label");
  if (title !== undefined) tool.title = title;
  if (error !== undefined) tool.error = error;
  const stage = firstText(merged, "stage") ?? firstText(outer, "stage");
  if (stage !== undefined) tool.stage = stage;
  const detail = firstText(merged, "detail", "message", "summary") ?? firstText(outer, "detail");
  if (detail !== undefined) tool.detail = detail;
  const input = firstPresent(merged, "input", "arguments", "args");
  if (input !== undefined) tool.input = jsonLooking(input);
  const output = firstPresent(merged, "output", "result") ?? firstPresent(outer, "result");
  if (output !== undefined) tool.output = jsonLooking(output);
  return tool;
}

export function toChatAttachment(value: unknown): ChatAttachment | null {
  if (!isRecord(value)) return null;
  const path = typeof value.path === "string" && value.path !== "" ? value.path : undefined;
  if (path === undefined) return null;
  const name = (typeof value.name === "string" && value.name !== "" ? value.name : undefined) ?? path.split("/").pop();
  if (!name) return null;
  const attachment: ChatAttachment = { name, path };
  const mimeType = firstText(value, "mime_type", "mimeType");
  if (mimeType !== undefined) attachment.mimeType = mimeType;
  const size = firstNumber(value, "size");
  if (size !== undefined) attachment.size = size;
  return attachment;
}

/** The wire form of an attachment towards the service. */
export function attachmentToWire(attachment: ChatAttachment): Rec {
  const wire: Rec = { name: attachment.name, path: attachment.path };
  if (attachment.mimeType !== undefined) wire.mime_type = attachment.mimeType;
  if (attachment.size !== undefined) wire.size = attachment.size;
  return wire;
}

const KEPT_ROLES: ReadonlySet<string> = new Set(["user", "system", "tool"]);
const KEPT_MESSAGE_STATUSES: ReadonlySet<string> = new Set(["pending", "streaming", "stopped", "error"]);
const REQUESTED_MODELS: ReadonlySet<unknown> = new Set(["auto", "vexa", "brond"]);
const REASONING_EFFORTS: ReadonlySet<unknown> = new Set(["none", "low", "medium", "high", "xhigh", "max"]);

function messageAttachments(record: Rec, extra: Rec): ChatAttachment[] {
  const items: unknown[] = [
    ...(Array.isArray(record.parts) ? (record.parts as unknown[]) : []),
    ...(Array.isArray(extra.attachments) ? (extra.attachments as unknown[]) : []),
  ];
  const seen = new Set<string>();
  const attachments: ChatAttachment[] = [];
  for (const item of items) {
    if (!isRecord(item) || (item.type !== undefined && item.type !== "file")) continue;
    const attachment = toChatAttachment(item);
    if (!attachment || seen.has(attachment.path)) continue;
    seen.add(attachment.path);
    attachments.push(attachment);
  }
  return attachments;
}

/** Reads a message record; `conversationId` is the fallback for one that names none. */
export function toChatMessage(value: unknown, conversationId?: string): ChatMessage | null {
  if (!isRecord(value)) return null;
  const id = firstText(value, "id", "message_id", "messageId");
  if (id === undefined) return null;
  const extra = asRecord(value.extra);

  const role = typeof value.role === "string" && KEPT_ROLES.has(value.role) ? (value.role as ChatRole) : "assistant";
  const rawStatus = value.status;
  const status: MessageStatus =
    typeof rawStatus === "string" && KEPT_MESSAGE_STATUSES.has(rawStatus)
      ? (rawStatus as MessageStatus)
      : rawStatus === "failed"
        ? "error"
        : "complete";
  const rawTools = firstPresent(value, "tools", "tool_calls", "toolCalls");

  const message: ChatMessage = {
    id,
    conversationId: firstText(value, "conversation_id", "conversationId") ?? conversationId ?? "",
    role,
    content: contentText(firstPresent(value, "content", "text", "output_text")),
    attachments: messageAttachments(value, extra),
    tools: Array.isArray(rawTools) ? rawTools.map((item, index) => toToolActivity(item, `${id}-tool-${index}`)) : [],
    status,
    createdAt: timestamp(firstPresent(value, "created_at", "createdAt", "timestamp")),
  };
  const reasoning = firstText(value, "reasoning_summary", "reasoningSummary") ?? firstText(extra, "reasoning_summary");
  if (reasoning !== undefined) message.reasoning = reasoning;
  const model =
    modelLabel(firstText(extra, "selected_tier", "selectedTier")) ??
    modelLabel(firstText(value, "model", "selected_model", "selectedModel"));
  if (model !== undefined) message.model = model;
  const requested = firstPresent(value, "requested_model", "requestedModel") ?? extra.requested_model;
  if (REQUESTED_MODELS.has(requested)) message.requestedModel = requested as RequestedModel;
  const effort = firstPresent(value, "reasoning_effort", "reasoningEffort", "reasoning") ?? extra.reasoning;
  if (REASONING_EFFORTS.has(effort)) message.reasoningEffort = effort as ReasoningEffort;
  const error = firstText(value, "error", "error_message", "errorMessage") ?? firstText(extra, "error");
  if (error !== undefined) message.error = error;
  const runId = firstText(value, "run_id", "runId");
  if (runId !== undefined) message.runId = runId;
  return message;
}

/** A list reply: the array itself, else the array under one of `keys`, else []. */
export function listOf(reply: unknown, ...keys: string[]): unknown[] {
  if (Array.isArray(reply)) return reply;
  if (!isRecord(reply)) return [];
  for (const key of keys) {
    if (Array.isArray(reply[key])) return reply[key] as unknown[];
  }
  return [];
}
