// The streamed reply, whichever dialect the service speaks: server-sent events, newline-delimited
// JSON, or one JSON body. All three meet in the same small set of events.
import { asRecord, firstText, isRecord, toChatMessage, toToolActivity } from "./normalize";
import type { ChatStreamEvent, ToolActivity } from "./types";

// Every spelling of an event's type, lower-cased, to the event it becomes.
type Kind = "start" | "model" | "text" | "reasoning" | "call" | "update" | "result" | "finish" | "error";
const KINDS = new Map<string, Kind>();
const spell = (kind: Kind, names: string[]) => names.forEach((name) => KINDS.set(name, kind));
spell("start", ["start", "message_start", "response.created"]);
spell("model", ["model", "model_selected", "selected_model"]);
spell("text", ["text_delta", "delta", "content_delta", "response.output_text.delta"]);
spell("reasoning", ["reasoning_delta", "reasoning_summary_delta", "response.reasoning_summary_text.delta"]);
spell("call", ["tool_call", "tool_start"]);
spell("update", ["tool_update", "tool_progress"]);
spell("result", ["tool_result", "tool_end"]);
spell("finish", ["finish", "done", "message_end", "response.completed"]);
spell("error", ["error", "response.failed"]);

const TYPE_KEYS = ["type", "event", "kind", "object"];
const DELTA_KEYS = ["delta", "text", "content", "value"];

function withStatus(tool: ToolActivity, status: ToolActivity["status"]): ToolActivity {
  return { ...tool, status };
}

/** `firstText` over a fixed key list, without a rest array per call (runs for every delta). */
function textOf(record: Record<string, unknown>, keys: readonly string[]): string | undefined {
  for (let i = 0; i < keys.length; i++) {
    const value = record[keys[i]];
    if (typeof value === "string" && value !== "") return value;
  }
  return undefined;
}

// Types repeat for every record of a stream; keep what each one comes to.
const kindCache = new Map<string, Kind | null>();
function kindOf(type: string): Kind | null {
  let kind = kindCache.get(type);
  if (kind === undefined) {
    kind = KINDS.get(type.toLowerCase()) ?? null;
    if (kindCache.size < 256) kindCache.set(type, kind);
  }
  return kind;
}

/** The kind a server-sent event name gives its records; undefined when the record names its own. */
function kindOfEventName(eventName: string | undefined): Kind | null | undefined {
  return eventName && eventName !== "message" ? kindOf(eventName) : undefined;
}

/** Maps one parsed record (and the server-sent event name, when any) to a stream event. */
export function toChatStreamEvent(value: unknown, eventName?: string): ChatStreamEvent | null {
  return eventOf(value, kindOfEventName(eventName));
}

function eventOf(value: unknown, named: Kind | null | undefined): ChatStreamEvent | null {
  const outer = asRecord(value);
  const record = isRecord(outer.data) ? { ...outer, ...outer.data } : outer;
  const kind = named !== undefined ? named : kindOf(textOf(record, TYPE_KEYS) ?? "");

  switch (kind) {
    case "text":
    case "reasoning": {
      const delta = textOf(record, DELTA_KEYS);
      if (delta === undefined) return null;
      return { type: kind === "text" ? "text_delta" : "reasoning_delta", delta };
    }
    case "start": {
      const event: ChatStreamEvent = { type: "start" };
      const runId = firstText(record, "run_id", "runId", "id");
      const messageId = firstText(record, "message_id", "messageId") ?? firstText(asRecord(record.message), "id");
      const conversationId = firstText(record, "conversation_id", "conversationId");
      if (runId !== undefined) event.runId = runId;
      if (messageId !== undefined) event.messageId = messageId;
      if (conversationId !== undefined) event.conversationId = conversationId;
      return event;
    }
    case "model": {
      const model = firstText(record, "model", "selected_model", "selectedModel", "value");
      if (model === undefined) return null;
      const label = firstText(record, "label", "display_name");
      return label === undefined ? { type: "model", model } : { type: "model", model, label };
    }
    case "call":
      return { type: "tool_call", tool: withStatus(toToolActivity(record), "running") };
    case "update":
      return { type: "tool_update", tool: withStatus(toToolActivity(record), "running") };
    case "result": {
      const tool = toToolActivity(record);
      return { type: "tool_result", tool: withStatus(tool, tool.error !== undefined ? "error" : "complete") };
    }
    case "finish": {
      const source = record.message ?? record.response;
      const message = toChatMessage(source === null ? undefined : source) ?? undefined;
      const event: ChatStreamEvent = { type: "finish" };
      if (message) event.message = message;
      const title = firstText(record, "title", "conversation_title");
      if (title !== undefined) event.title = title;
      return event;
    }
    case "error": {
      const error = record.error;
      const message =
        firstText(record, "message", "detail") ??
        (isRecord(error) ? firstText(error, "message") : undefined) ??
        (typeof error === "string" && error !== "" ? error : undefined) ??
        "The response failed.";
      const code = firstText(record, "code") ?? (isRecord(error) ? firstText(error, "code") : undefined);
      return code === undefined ? { type: "error", message } : { type: "error", message, code };
    }
    default:
      return null;
  }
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
  private eventKind: Kind | null | undefined = undefined;
  // The first data line alone, further ones in a list: most events carry one line.
  private data: string | null = null;
  private moreData: string[] = [];
  // Streams repeat a few event lines; each distinct one is trimmed and looked up once.
  private lastEventLine = "";
  private lastEventName = "";
  private lastEventKind: Kind | null | undefined = undefined;

  constructor(private readonly onEvent: EventCallback) {}

  push(chunk: Uint8Array): void {
    const text = this.decoder.decode(chunk, { stream: true });
    let start = 0;
    let newline = text.indexOf("\n");
    if (this.tail !== "") {
      // The line begun in the last chunk ends here: join just that line, so that the rest is
      // read from the decoded text itself rather than from a joined copy.
      if (newline === -1) {
        this.tail += text;
        return;
      }
      const line = this.tail + text.slice(0, newline);
      this.tail = "";
      this.line(line, 0, line.length);
      start = newline + 1;
      newline = text.indexOf("\n", start);
    }
    while (newline !== -1) {
      this.line(text, start, newline);
      start = newline + 1;
      newline = text.indexOf("\n", start);
    }
    this.tail = start === 0 ? text : text.slice(start);
  }

  end(): void {
    const rest = this.tail + this.decoder.decode();
    this.tail = "";
    if (rest !== "") this.line(rest, 0, rest.length);
    this.flush();
  }

  /** The line `text[start, end)`, read in place: only what is kept is cut out of the chunk. */
  private line(text: string, start: number, end: number): void {
    if (end > start && text.charCodeAt(end - 1) === 13 /* \r */) end--;
    if (end === start) {
      this.flush();
      return;
    }
    const first = text.charCodeAt(start);
    // Fast path for the newline-delimited form: a JSON record starts with "{".
    if (first === 123 /* { */) {
      this.record(text.slice(start, end), "", undefined);
      return;
    }
    if (first === 58 /* : */) return;
    if (first === 100 /* d */ && hasPrefix(text, start, end, "data:")) {
      let from = start + 5;
      while (from < end && text.charCodeAt(from) === 32 /* space */) from++;
      let value = text.slice(from, end);
      // Other leading white space is rare; trimStart knows all of it.
      if (from < end && isSpaceLike(text.charCodeAt(from))) value = value.trimStart();
      if (this.data === null) this.data = value;
      else this.moreData.push(value);
      return;
    }
    if (first === 101 /* e */ && hasPrefix(text, start, end, "event:")) {
      const line = text.slice(start, end);
      if (line !== this.lastEventLine) {
        this.lastEventLine = line;
        this.lastEventName = line.slice(6).trim();
        this.lastEventKind = kindOfEventName(this.lastEventName);
      }
      this.eventName = this.lastEventName;
      this.eventKind = this.lastEventKind;
      return;
    }
    this.record(text.slice(start, end), "", undefined);
  }

  private flush(): void {
    if (this.data !== null) {
      const text = this.moreData.length === 0 ? this.data : [this.data, ...this.moreData].join("\n");
      this.data = null;
      this.moreData = [];
      this.record(text, this.eventName, this.eventKind);
    }
    this.eventName = "";
    this.eventKind = undefined;
  }

  private record(text: string, eventName: string, kind: Kind | null | undefined): void {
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
    const event = eventOf(parsed, kind);
    if (event) this.onEvent(event);
  }
}

/** Whether `text[start, end)` begins with `prefix` (a short literal), without cutting it out. */
function hasPrefix(text: string, start: number, end: number, prefix: string): boolean {
  if (end - start < prefix.length) return false;
  for (let i = 0; i < prefix.length; i++) if (text.charCodeAt(start + i) !== prefix.charCodeAt(i)) return false;
  return true;
}

/** Whether trimStart might remove this character: controls, and non-ASCII spaces. */
function isSpaceLike(code: number): boolean {
  return code < 32 || code === 0xa0 || code === 0xfeff || (code >= 0x1680 && code <= 0x3000);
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
