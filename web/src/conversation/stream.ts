// The streamed reply, whichever dialect the service speaks: server-sent events, newline-delimited
// JSON, or one JSON body. All three meet in the same small set of events.
import { asRecord, firstText, isRecord, toChatMessage, toToolActivity } from "./normalize";
import type { ChatStreamEvent, ToolActivity } from "./types";

const START = new Set(["start", "message_start", "response.created"]);
const MODEL = new Set(["model", "model_selected", "selected_model"]);
const TEXT_DELTA = new Set(["text_delta", "delta", "content_delta", "response.output_text.delta"]);
const REASONING_DELTA = new Set(["reasoning_delta", "reasoning_summary_delta", "response.reasoning_summary_text.delta"]);
const TOOL_CALL = new Set(["tool_call", "tool_start"]);
const TOOL_UPDATE = new Set(["tool_update", "tool_progress"]);
const TOOL_RESULT = new Set(["tool_result", "tool_end"]);
const FINISH = new Set(["finish", "done", "message_end", "response.completed"]);
const ERROR = new Set(["error", "response.failed"]);

function withStatus(tool: ToolActivity, status: ToolActivity["status"]): ToolActivity {
  return { ...tool, status };
}

// Event names repeat for every record of a stream; keep their lower-case forms.
const lowerCaseCache = new Map<string, string>();
function lowerCase(name: string): string {
  let lower = lowerCaseCache.get(name);
  if (lower === undefined) {
    lower = name.toLowerCase();
    if (lowerCaseCache.size < 256) lowerCaseCache.set(name, lower);
  }
  return lower;
}

/** Maps one parsed record (and the server-sent event name, when any) to a stream event. */
export function toChatStreamEvent(value: unknown, eventName?: string): ChatStreamEvent | null {
  const outer = asRecord(value);
  const record = isRecord(outer.data) ? { ...outer, ...outer.data } : outer;
  const type = lowerCase(eventName && eventName !== "message" ? eventName : (firstText(record, "type", "event", "kind", "object") ?? ""));

  if (START.has(type)) {
    const event: ChatStreamEvent = { type: "start" };
    const runId = firstText(record, "run_id", "runId", "id");
    const messageId = firstText(record, "message_id", "messageId") ?? firstText(asRecord(record.message), "id");
    const conversationId = firstText(record, "conversation_id", "conversationId");
    if (runId !== undefined) event.runId = runId;
    if (messageId !== undefined) event.messageId = messageId;
    if (conversationId !== undefined) event.conversationId = conversationId;
    return event;
  }
  if (MODEL.has(type)) {
    const model = firstText(record, "model", "selected_model", "selectedModel", "value");
    if (model === undefined) return null;
    const label = firstText(record, "label", "display_name");
    return label === undefined ? { type: "model", model } : { type: "model", model, label };
  }
  if (TEXT_DELTA.has(type) || REASONING_DELTA.has(type)) {
    const delta = firstText(record, "delta", "text", "content", "value");
    if (delta === undefined) return null;
    return { type: TEXT_DELTA.has(type) ? "text_delta" : "reasoning_delta", delta };
  }
  if (TOOL_CALL.has(type)) return { type: "tool_call", tool: withStatus(toToolActivity(record), "running") };
  if (TOOL_UPDATE.has(type)) return { type: "tool_update", tool: withStatus(toToolActivity(record), "running") };
  if (TOOL_RESULT.has(type)) {
    const tool = toToolActivity(record);
    return { type: "tool_result", tool: withStatus(tool, tool.error !== undefined ? "error" : "complete") };
  }
  if (FINISH.has(type)) {
    const source = record.message ?? record.response;
    const message = toChatMessage(source === null ? undefined : source) ?? undefined;
    const event: ChatStreamEvent = { type: "finish" };
    if (message) event.message = message;
    const title = firstText(record, "title", "conversation_title");
    if (title !== undefined) event.title = title;
    return event;
  }
  if (ERROR.has(type)) {
    const error = record.error;
    const message =
      firstText(record, "message", "detail") ??
      (isRecord(error) ? firstText(error, "message") : undefined) ??
      (typeof error === "string" && error !== "" ? error : undefined) ??
      "The response failed.";
    const code = firstText(record, "code") ?? (isRecord(error) ? firstText(error, "code") : undefined);
    return code === undefined ? { type: "error", message } : { type: "error", message, code };
  }
  return null;
}

/** A record that is not JSON counts only under a named delta or error event. */
function rawTextEvent(text: string, eventName: string): ChatStreamEvent | null {
  if (eventName.includes("delta")) {
    if (text === "") return null;
    return { type: eventName.includes("reasoning") ? "reasoning_delta" : "text_delta", delta: text };
  }
  if (eventName === "error") return { type: "error", message: text };
  return null;
}

type EventCallback = (event: ChatStreamEvent) => void;

/**
 * Line splitter and event assembler. Kept apart from the body reading so that tests and the
 * benchmark can feed it chunks directly.
 */
export class ChatStreamReader {
  private readonly decoder = new TextDecoder("utf-8");
  private tail = "";
  private eventName = "";
  // The first data line alone, further ones in a list: most events carry one line.
  private data: string | null = null;
  private moreData: string[] = [];
  private lastEventLine = "";
  private lastEventName = "";

  constructor(private readonly onEvent: EventCallback) {}

  push(chunk: Uint8Array): void {
    const decoded = this.decoder.decode(chunk, { stream: true });
    const text = this.tail === "" ? decoded : this.tail + decoded;
    let start = 0;
    let newline = text.indexOf("\n", start);
    while (newline !== -1) {
      this.line(text.slice(start, newline));
      start = newline + 1;
      newline = text.indexOf("\n", start);
    }
    this.tail = start === 0 ? text : text.slice(start);
  }

  end(): void {
    const rest = this.tail + this.decoder.decode();
    this.tail = "";
    if (rest !== "") this.line(rest);
    this.flush();
  }

  private line(raw: string): void {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (line === "") {
      this.flush();
      return;
    }
    const first = line.charCodeAt(0);
    // Fast path for the newline-delimited form: a JSON record starts with "{".
    if (first === 123 /* { */) {
      this.record(line, "");
      return;
    }
    if (first === 58 /* : */) return;
    if (line.startsWith("data:")) {
      const value = line.charCodeAt(5) === 32 /* space */ ? line.slice(6).trimStart() : line.slice(5).trimStart();
      if (this.data === null) this.data = value;
      else this.moreData.push(value);
      return;
    }
    if (line.startsWith("event:")) {
      // Streams repeat a few event lines; trim each distinct one once.
      if (line !== this.lastEventLine) {
        this.lastEventLine = line;
        this.lastEventName = line.slice(6).trim();
      }
      this.eventName = this.lastEventName;
      return;
    }
    this.record(line, "");
  }

  private flush(): void {
    if (this.data !== null) {
      const text = this.moreData.length === 0 ? this.data : [this.data, ...this.moreData].join("\n");
      this.data = null;
      this.moreData = [];
      this.record(text, this.eventName);
    }
    this.eventName = "";
  }

  private record(text: string, eventName: string): void {
    const last = text.length - 1;
    const trimmed = last >= 0 && text.charCodeAt(0) > 32 && text.charCodeAt(last) > 32 ? text : text.trim();
    if (trimmed === "" || trimmed === "[DONE]") return;
    let parsed: unknown;
    try {
      parsed = JSON.parse(trimmed);
    } catch {
      const event = rawTextEvent(text, eventName);
      if (event) this.onEvent(event);
      return;
    }
    const event = toChatStreamEvent(parsed, eventName || undefined);
    if (event) this.onEvent(event);
  }
}

/** Reads a reply body to its end, passing every event to `onEvent` in order. */
export async function readChatStream(body: ReadableStream<Uint8Array>, onEvent: EventCallback): Promise<void> {
  const reader = new ChatStreamReader(onEvent);
  const source = body.getReader();
  try {
    for (;;) {
      const { done, value } = await source.read();
      if (done) break;
      if (value) reader.push(value);
    }
  } finally {
    source.releaseLock();
  }
  reader.end();
}
