// The assistant service's chat interface: conversations, projects and messages kept per user in
// "chat.json", and a scripted responder (not a model) that streams a reply built from the
// user's message in one of the three stream dialects.
//
// The responder reads a few commands from the message:
//   /fail [TEXT]          streams a little, then an error event (TEXT or a default)
//   /cut                  streams a little, then closes the connection without finishing
//   /http STATUS [TEXT]   answers STATUS with {"detail": TEXT} and streams nothing
//   /desktop METHOD JSON  queues that desktop request, waits for its result and summarises it
//   /markdown TEXT        streams TEXT back as it is (to see how the app renders a reply)
// The dialect is the request header "X-Ulmio-Stream-Dialect" ("sse", "ndjson", "json"), else the
// module's setting (POST /__control/chat/settings {"dialect", "delayMs"}), "sse" at first.
// POST /__control/chat/conversations {"user_id", "title", "messages": [{"role", "content"}]}
// stores a whole conversation at once, for benchmarks that need a long one.
import { randomUUID } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import type { ServerResponse } from "node:http";
import { join } from "node:path";
import { DevHttpError, type DevRequest, type DevService } from "../app.js";

export type StreamDialect = "sse" | "ndjson" | "json";
const DIALECTS: ReadonlySet<string> = new Set(["sse", "ndjson", "json"]);

interface StoredAttachment {
  name: string;
  path: string;
  mime_type?: string;
  size?: number;
}

interface StoredTool {
  id: string;
  name: string;
  title?: string;
  status: string;
  input?: unknown;
  output?: unknown;
  error?: string;
}

interface StoredMessage {
  id: string;
  conversation_id: string;
  client_message_id?: string;
  role: "user" | "assistant";
  content: string;
  attachments: StoredAttachment[];
  status: "complete" | "error" | "stopped";
  created_at: string;
  model?: string;
  requested_model?: string;
  reasoning_effort?: string;
  reasoning_summary?: string;
  run_id?: string;
  tools?: StoredTool[];
  error?: string;
  /** Voice transcripts: the room message they come from and the revision stored. */
  external_id?: string;
  voice_revision?: number;
}

interface StoredConversation {
  id: string;
  title: string;
  project_id: string | null;
  created_at: string;
  updated_at: string;
}

interface StoredProject {
  id: string;
  name: string;
  created_at: string;
  updated_at: string;
}

interface UserChats {
  conversations: StoredConversation[];
  projects: StoredProject[];
  messages: Record<string, StoredMessage[]>;
}

/**
 * The desktop request queue, as the desktop module offers it: queue one request for a desktop
 * and wait for the result the app posts back.
 */
export interface DesktopQueue {
  runDesktopRequest(
    request: { userId: string; desktopId: string; method: string; params: unknown; conversationId: string; runId: string },
    signal: AbortSignal,
  ): Promise<unknown>;
}

let desktopQueue: DesktopQueue | null = null;

/** The parts of the desktop module's queue that a chat turn uses. */
export interface DesktopRequestQueue {
  enqueue(method: string, payload: Record<string, unknown>, userId: string | null): { request_id: string };
  cancel(requestId: string): boolean;
  postedFor(requestId: string, ms: number, closed: Promise<void>): Promise<Array<{ status: number; body: Record<string, unknown> }>>;
}

const DESKTOP_WAIT_MS = 10 * 60 * 1000;

/** Runs chat turns' desktop requests through the desktop module's queue for the user's desktop. */
export function desktopQueueFrom(queue: DesktopRequestQueue): DesktopQueue {
  return {
    async runDesktopRequest(request, signal) {
      const payload =
        typeof request.params === "object" && request.params !== null && !Array.isArray(request.params)
          ? (request.params as Record<string, unknown>)
          : {};
      const { request_id } = queue.enqueue(request.method, payload, request.userId);
      let onAbort = () => {};
      const stopped = new Promise<void>((resolve) => {
        onAbort = () => resolve();
        signal.addEventListener("abort", onAbort, { once: true });
      });
      const deadline = Date.now() + DESKTOP_WAIT_MS;
      try {
        for (;;) {
          if (signal.aborted) throw new Error("The reply was stopped.");
          const left = deadline - Date.now();
          if (left <= 0) throw new Error("The desktop did not answer in time.");
          const accepted = (await queue.postedFor(request_id, left, stopped)).find((posted) => posted.status === 200);
          // Only refused posts so far: the queue answers at once then, so look again a little later.
          if (!accepted) {
            await pause(250, signal);
            continue;
          }
          if (typeof accepted.body.error === "string") throw new Error(accepted.body.error);
          return accepted.body.result;
        }
      } finally {
        signal.removeEventListener("abort", onAbort);
        if (signal.aborted) queue.cancel(request_id);
      }
    },
  };
}

/** Called by the desktop module when it registers. */
export function setDesktopQueue(queue: DesktopQueue | null): void {
  desktopQueue = queue;
}

class ChatStore {
  private data: { users: Record<string, UserChats> } = { users: {} };
  private readonly file: string;

  constructor(dataDir: string) {
    this.file = join(dataDir, "chat.json");
    if (existsSync(this.file)) {
      try {
        this.data = JSON.parse(readFileSync(this.file, "utf8")) as typeof this.data;
      } catch {
        // A broken state file starts afresh; it is development data.
      }
    }
    mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  }

  user(id: string): UserChats {
    this.data.users[id] ??= { conversations: [], projects: [], messages: {} };
    return this.data.users[id]!;
  }

  save(): void {
    const temp = `${this.file}.tmp`;
    writeFileSync(temp, JSON.stringify(this.data), { mode: 0o600 });
    renameSync(temp, this.file);
  }
}

class HttpDetail extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

function now(): string {
  return new Date().toISOString();
}

function body(req: DevRequest): Record<string, unknown> {
  if (req.body.length === 0) return {};
  const value = req.json<unknown>();
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw new HttpDetail(400, "The request body must be a JSON object.");
  }
  return value as Record<string, unknown>;
}

function requiredText(value: unknown, field: string, limit: number): string {
  if (typeof value !== "string" || value.trim() === "") throw new HttpDetail(422, `${field} must be a non-empty text.`);
  const text = value.trim();
  if ([...text].length > limit) throw new HttpDetail(422, `${field} may hold at most ${limit} characters.`);
  return text;
}

function limitOf(req: DevRequest, fallback: number, max: number): number {
  const raw = Number(req.url.searchParams.get("limit") ?? fallback);
  return Number.isInteger(raw) && raw > 0 ? Math.min(raw, max) : fallback;
}

const MODEL_LABELS: Record<string, [string, string]> = {
  vexa: ["gpt-5.6-vexa", "Default"],
  brond: ["gpt-5.6-brond", "Pro"],
};

/** "auto" picks Pro for long messages and Default otherwise, so both show up in use. */
function chosenModel(requested: string, content: string): [string, string] {
  if (requested === "vexa" || requested === "brond") return MODEL_LABELS[requested]!;
  return MODEL_LABELS[content.length > 280 ? "brond" : "vexa"]!;
}

function titleFrom(text: string): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  const points = [...collapsed];
  return points.length <= 48 ? collapsed : `${points.slice(0, 47).join("").trimEnd()}…`;
}

/** One stream event in the chosen dialect. Each dialect uses its own aliases, as real services do. */
class ReplyWriter {
  private closed = false;
  constructor(
    private readonly res: ServerResponse,
    readonly dialect: StreamDialect,
  ) {
    res.on("close", () => (this.closed = true));
  }

  get isClosed(): boolean {
    return this.closed || this.res.destroyed;
  }

  open(): void {
    if (this.dialect === "json") return;
    this.res.writeHead(200, {
      "Content-Type": this.dialect === "sse" ? "text/event-stream; charset=utf-8" : "application/x-ndjson; charset=utf-8",
      "Cache-Control": "no-store",
      "X-Accel-Buffering": "no",
    });
    if (this.dialect === "sse") this.res.write(": ulmio devservice\n\n");
  }

  event(type: string, fields: Record<string, unknown>): void {
    if (this.isClosed || this.dialect === "json") return;
    if (this.dialect === "sse") {
      const name = SSE_NAMES[type] ?? type;
      this.res.write(`event: ${name}\ndata: ${JSON.stringify(fields)}\n\n`);
    } else {
      this.res.write(`${JSON.stringify({ type, ...fields })}\n`);
    }
  }

  finish(fields: Record<string, unknown>): void {
    if (this.isClosed) return;
    if (this.dialect === "json") {
      const text = JSON.stringify({ type: "finish", ...fields });
      this.res.writeHead(200, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(text) });
      this.res.end(text);
      return;
    }
    this.event("finish", fields);
    if (this.dialect === "sse") this.res.write("data: [DONE]\n\n");
    this.res.end();
  }

  fail(message: string, code: string): void {
    if (this.isClosed) return;
    if (this.dialect === "json") {
      const text = JSON.stringify({ type: "error", message, code });
      this.res.writeHead(200, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(text) });
      this.res.end(text);
      return;
    }
    this.event("error", { message, code });
    this.res.end();
  }

  /** Ends the connection in the middle of the body: what was written arrives, the end does not. */
  cut(): void {
    const socket = this.res.socket;
    if (!socket) return void this.res.destroy();
    this.res.write("", () => socket.end());
  }
}

const SSE_NAMES: Record<string, string> = {
  start: "response.created",
  text_delta: "response.output_text.delta",
  reasoning_delta: "response.reasoning_summary_text.delta",
  finish: "response.completed",
};

/** Waits `ms`, or less when `signal` aborts; leaves no listener behind on the signal either way. */
export function pause(ms: number, signal: AbortSignal): Promise<void> {
  if (ms <= 0 || signal.aborted) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      signal.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal.addEventListener("abort", done, { once: true });
  });
}

/** Pieces of a few words, so that a reply visibly streams. */
function pieces(text: string): string[] {
  return text.match(/\S*\s*/g)?.filter((p) => p !== "") ?? [];
}

function desktopSummary(method: string, result: unknown): string {
  let shown: string;
  try {
    shown = typeof result === "string" ? result : JSON.stringify(result, null, 2);
  } catch {
    shown = String(result);
  }
  if (shown.length > 4000) shown = `${shown.slice(0, 4000)}\n…`;
  return `The desktop ran \`${method}\`. Its result:\n\n\`\`\`json\n${shown}\n\`\`\`\n`;
}

export function register(app: DevService): void {
  const store = new ChatStore(app.dataDir);
  const settings = { dialect: "sse" as StreamDialect, delayMs: 25 };

  const handle =
    (handler: (req: DevRequest, res: ServerResponse, chats: UserChats, userId: string) => unknown) =>
    async (req: DevRequest, res: ServerResponse) => {
      try {
        if (!req.userId) throw new HttpDetail(401, "Not authenticated.");
        const result = await handler(req, res, store.user(req.userId), req.userId);
        if (result !== undefined && !res.headersSent) app.sendJson(res, 200, result);
      } catch (error) {
        if (error instanceof HttpDetail) app.sendJson(res, error.status, { detail: error.message });
        else throw error;
      }
    };

  const conversationOf = (chats: UserChats, id: string | undefined) => {
    const conversation = chats.conversations.find((c) => c.id === id);
    if (!conversation) throw new HttpDetail(404, "Conversation not found.");
    return conversation;
  };
  const projectOf = (chats: UserChats, id: unknown) => {
    const project = chats.projects.find((p) => p.id === id);
    if (!project) throw new HttpDetail(404, "Project not found.");
    return project;
  };
  const conversationRecord = (chats: UserChats, c: StoredConversation) => {
    const messages = chats.messages[c.id] ?? [];
    const last = messages[messages.length - 1];
    return { ...c, message_count: messages.length, last_message_preview: last?.content.slice(0, 120) ?? null };
  };
  const messageRecord = (m: StoredMessage) => {
    const { attachments, ...rest } = m;
    return { ...rest, parts: attachments.map((a) => ({ type: "file", ...a })) };
  };

  app.route(
    "GET",
    "/api/chat/conversations",
    handle((req, _res, chats) => {
      const query = (req.url.searchParams.get("query") ?? "").trim().toLowerCase();
      const limit = limitOf(req, 100, 100);
      const matches = chats.conversations.filter(
        (c) =>
          query === "" ||
          c.title.toLowerCase().includes(query) ||
          (chats.messages[c.id] ?? []).some((m) => m.content.toLowerCase().includes(query)),
      );
      matches.sort((a, b) => b.updated_at.localeCompare(a.updated_at));
      return { conversations: matches.slice(0, limit).map((c) => conversationRecord(chats, c)) };
    }),
  );

  app.route(
    "POST",
    "/api/chat/conversations",
    handle((req, _res, chats) => {
      const fields = body(req);
      const title = fields.title === undefined ? "New conversation" : requiredText(fields.title, "title", 200);
      const projectId = fields.project_id === undefined || fields.project_id === null ? null : projectOf(chats, fields.project_id).id;
      const time = now();
      const conversation: StoredConversation = { id: randomUUID(), title, project_id: projectId, created_at: time, updated_at: time };
      chats.conversations.push(conversation);
      chats.messages[conversation.id] = [];
      store.save();
      return { conversation: conversationRecord(chats, conversation) };
    }),
  );

  app.route(
    "PATCH",
    "/api/chat/conversations/:id",
    handle((req, _res, chats) => {
      const conversation = conversationOf(chats, req.params.id);
      const fields = body(req);
      if ("title" in fields) conversation.title = requiredText(fields.title, "title", 200);
      if ("project_id" in fields) {
        conversation.project_id = fields.project_id === null ? null : projectOf(chats, fields.project_id).id;
      }
      conversation.updated_at = now();
      store.save();
      return conversationRecord(chats, conversation);
    }),
  );

  app.route(
    "DELETE",
    "/api/chat/conversations/:id",
    handle((req, res, chats) => {
      const conversation = conversationOf(chats, req.params.id);
      chats.conversations = chats.conversations.filter((c) => c !== conversation);
      delete chats.messages[conversation.id];
      store.save();
      app.sendJson(res, 204, null);
    }),
  );

  app.route(
    "GET",
    "/api/chat/conversations/:id/messages",
    handle((req, _res, chats) => {
      const conversation = conversationOf(chats, req.params.id);
      const messages = chats.messages[conversation.id] ?? [];
      return { messages: messages.slice(-limitOf(req, 200, 200)).map(messageRecord) };
    }),
  );

  app.route(
    "GET",
    "/api/chat/projects",
    handle((_req, _res, chats) => ({ projects: chats.projects })),
  );

  app.route(
    "POST",
    "/api/chat/projects",
    handle((req, _res, chats) => {
      const name = requiredText(body(req).name, "name", 80);
      const time = now();
      const project: StoredProject = { id: randomUUID(), name, created_at: time, updated_at: time };
      chats.projects.unshift(project);
      store.save();
      return project;
    }),
  );

  app.route(
    "PATCH",
    "/api/chat/projects/:id",
    handle((req, _res, chats) => {
      const project = projectOf(chats, req.params.id);
      project.name = requiredText(body(req).name, "name", 80);
      project.updated_at = now();
      store.save();
      return project;
    }),
  );

  app.route(
    "DELETE",
    "/api/chat/projects/:id",
    handle((req, res, chats) => {
      const project = projectOf(chats, req.params.id);
      chats.projects = chats.projects.filter((p) => p !== project);
      for (const c of chats.conversations) if (c.project_id === project.id) c.project_id = null;
      store.save();
      app.sendJson(res, 204, null);
    }),
  );

  app.route(
    "POST",
    "/api/chat/conversations/:id/stream",
    handle(async (req, res, chats, userId) => {
      const conversation = conversationOf(chats, req.params.id);
      const fields = body(req);
      const content = requiredText(fields.content, "content", 100_000);
      const attachments = Array.isArray(fields.attachments)
        ? fields.attachments.flatMap((value: unknown): StoredAttachment[] => {
            if (typeof value !== "object" || value === null) return [];
            const a = value as Record<string, unknown>;
            if (typeof a.path !== "string" || typeof a.name !== "string") return [];
            const item: StoredAttachment = { name: a.name, path: a.path };
            if (typeof a.mime_type === "string") item.mime_type = a.mime_type;
            if (typeof a.size === "number") item.size = a.size;
            return [item];
          })
        : [];

      const httpCommand = /^\/http\s+(\d{3})(?:\s+([\s\S]*))?$/.exec(content);
      const status = Number(httpCommand?.[1]);
      if (httpCommand && status >= 400 && status <= 599) {
        throw new HttpDetail(status, httpCommand[2]?.trim() || "The service refused this message.");
      }

      const header = req.headers["x-ulmio-stream-dialect"];
      const dialect = typeof header === "string" && DIALECTS.has(header) ? (header as StreamDialect) : settings.dialect;
      const requested = typeof fields.model === "string" ? fields.model : "auto";
      const reasoning = typeof fields.reasoning === "string" ? fields.reasoning : "medium";
      const [model, label] = chosenModel(requested, content);

      const time = now();
      const messages = (chats.messages[conversation.id] ??= []);
      const isFirst = messages.length === 0;
      const userMessage: StoredMessage = {
        id: randomUUID(),
        conversation_id: conversation.id,
        role: "user",
        content,
        attachments,
        status: "complete",
        created_at: time,
      };
      if (typeof fields.client_message_id === "string") userMessage.client_message_id = fields.client_message_id;
      messages.push(userMessage);
      if (isFirst && conversation.title === "New conversation") conversation.title = titleFrom(content);
      conversation.updated_at = time;
      store.save();

      const runId = randomUUID();
      const reply: StoredMessage = {
        id: randomUUID(),
        conversation_id: conversation.id,
        role: "assistant",
        content: "",
        attachments: [],
        status: "complete",
        created_at: now(),
        model,
        requested_model: requested,
        reasoning_effort: reasoning,
        run_id: runId,
        tools: [],
      };
      const stopped = new AbortController();
      const writer = new ReplyWriter(res, dialect);
      res.on("close", () => {
        if (!res.writableFinished) stopped.abort();
      });
      const store_ = () => {
        messages.push(reply);
        conversation.updated_at = now();
        store.save();
      };

      writer.open();
      writer.event("start", { run_id: runId, message_id: reply.id, conversation_id: conversation.id });
      writer.event("model", { model, label });

      const words = content.split(/\s+/).filter(Boolean).length;
      if (reasoning !== "none") {
        reply.reasoning_summary = `The message has ${words} word${words === 1 ? "" : "s"}; I answer by echoing it.`;
        for (const piece of pieces(reply.reasoning_summary)) {
          writer.event("reasoning_delta", { delta: piece });
          await pause(settings.delayMs, stopped.signal);
        }
      }

      for (const [index, attachment] of attachments.entries()) {
        const tool: StoredTool = {
          id: `attachment-${index}`,
          name: "read_attachment",
          title: `Look at ${attachment.name}`,
          status: "running",
          input: { path: attachment.path },
        };
        writer.event("tool_call", { tool_call_id: tool.id, name: tool.name, title: tool.title, arguments: JSON.stringify(tool.input) });
        await pause(settings.delayMs, stopped.signal);
        tool.status = "complete";
        tool.output = { name: attachment.name, size: attachment.size ?? null, mime_type: attachment.mime_type ?? null };
        writer.event("tool_result", { tool_call_id: tool.id, name: tool.name, result: tool.output });
        reply.tools!.push(tool);
      }

      let text = `You said: **${content.replace(/\*/g, "\\*")}**\n\n`;
      if (attachments.length > 0) text += `You attached ${attachments.map((a) => `\`${a.name}\``).join(", ")}.\n\n`;
      const desktop = /^\/desktop\s+(\S+)\s*([\s\S]*)$/.exec(content);
      const markdown = /^\/markdown\s+([\s\S]*)$/.exec(content);
      if (markdown) {
        text = markdown[1]!;
      } else if (desktop) {
        const [, method, rawParams] = desktop as unknown as [string, string, string];
        text = "";
        let params: unknown = {};
        try {
          params = rawParams.trim() === "" ? {} : JSON.parse(rawParams);
        } catch {
          text = "The desktop request's parameters are not valid JSON.\n";
        }
        if (text === "") {
          const tool: StoredTool = { id: `desktop-${runId}`, name: method, title: `Desktop: ${method}`, status: "running", input: params };
          writer.event("tool_call", { tool_call_id: tool.id, name: method, title: tool.title, arguments: params });
          const desktopId = req.headers["x-ulmio-desktop-id"];
          try {
            if (!desktopQueue) throw new Error("The desktop queue is not available in this service.");
            if (typeof desktopId !== "string" || desktopId === "") throw new Error("The request names no desktop.");
            tool.output = await desktopQueue.runDesktopRequest(
              { userId, desktopId, method, params, conversationId: conversation.id, runId },
              stopped.signal,
            );
            tool.status = "complete";
            writer.event("tool_result", { tool_call_id: tool.id, name: method, result: tool.output });
            text = desktopSummary(method, tool.output);
          } catch (error) {
            tool.status = "error";
            tool.error = error instanceof Error ? error.message : String(error);
            writer.event("tool_result", { tool_call_id: tool.id, name: method, error: tool.error });
            text = `The desktop request \`${method}\` failed: ${tool.error}\n`;
          }
          reply.tools!.push(tool);
        }
      } else {
        text += `Your message has ${words} word${words === 1 ? "" : "s"} and ${[...content].length} characters.`;
      }

      const failing = /^\/fail(?:\s+([\s\S]*))?$/.exec(content);
      const cutting = content === "/cut";
      const all = pieces(text);
      const streamed = failing || cutting ? all.slice(0, Math.max(1, Math.ceil(all.length / 2))) : all;
      for (const piece of streamed) {
        if (writer.isClosed) break;
        reply.content += piece;
        writer.event("text_delta", { delta: piece });
        await pause(settings.delayMs, stopped.signal);
      }

      if (writer.isClosed) {
        reply.status = "stopped";
        store_();
        return;
      }
      if (cutting) {
        // Let what was written reach the client before the connection drops.
        await pause(100, stopped.signal);
        reply.status = "error";
        reply.error = "The connection closed early.";
        store_();
        writer.cut();
        return;
      }
      if (failing) {
        reply.status = "error";
        reply.error = failing[1]?.trim() || "The scripted responder failed on request.";
        store_();
        writer.fail(reply.error, "scripted_failure");
        return;
      }
      store_();
      writer.finish({ message: messageRecord(reply), ...(isFirst ? { title: conversation.title } : {}) });
    }),
  );

  // A voice transcript message, stored once per external id; a newer revision replaces the text,
  // an older or equal one is refused with 409 (the client counts that as stored).
  app.route(
    "POST",
    "/api/chat/conversations/:id/voice-messages",
    handle((req, res, chats) => {
      const conversation = conversationOf(chats, req.params.id);
      const fields = body(req);
      const externalId = requiredText(fields.external_id, "external_id", 200);
      if (fields.role !== "user" && fields.role !== "assistant") throw new HttpDetail(422, "role must be user or assistant.");
      const content = requiredText(fields.content, "content", 100_000);
      const extra = typeof fields.extra === "object" && fields.extra !== null ? (fields.extra as Record<string, unknown>) : {};
      const revision = typeof extra.voice_revision === "number" ? extra.voice_revision : 1;
      const createdAt = typeof fields.created_at === "string" && !Number.isNaN(Date.parse(fields.created_at)) ? fields.created_at : now();
      const messages = (chats.messages[conversation.id] ??= []);
      let message = messages.find((m) => m.external_id === externalId);
      if (message && (message.voice_revision ?? 0) >= revision) {
        throw new HttpDetail(409, "A newer revision of this message is stored.");
      }
      const isNew = !message;
      message ??= {
        id: randomUUID(),
        conversation_id: conversation.id,
        role: fields.role,
        content,
        attachments: [],
        status: "complete",
        created_at: createdAt,
        external_id: externalId,
      };
      message.content = content;
      message.voice_revision = revision;
      if (isNew) messages.push(message);
      conversation.updated_at = now();
      store.save();
      const { external_id, voice_revision, ...record } = messageRecord(message);
      app.sendJson(res, isNew ? 201 : 200, { ...record, extra: { external_id, voice_revision } });
    }),
  );

  app.route("POST", "/__control/chat/conversations", (req, res) => {
    const fields = req.json<{ user_id?: unknown; title?: unknown; messages?: unknown }>() ?? {};
    if (typeof fields.user_id !== "string" || !Array.isArray(fields.messages)) {
      throw new DevHttpError(422, "user_id and messages are required.");
    }
    const chats = store.user(fields.user_id);
    const start = Date.now() - fields.messages.length * 60_000;
    const time = now();
    const conversation: StoredConversation = {
      id: randomUUID(),
      title: typeof fields.title === "string" ? fields.title : "New conversation",
      project_id: null,
      created_at: new Date(start).toISOString(),
      updated_at: time,
    };
    chats.conversations.push(conversation);
    chats.messages[conversation.id] = fields.messages.map((m: { role?: unknown; content?: unknown }, i) => {
      if ((m.role !== "user" && m.role !== "assistant") || typeof m.content !== "string") {
        throw new DevHttpError(422, "each message needs a role (user or assistant) and a content.");
      }
      return {
        id: randomUUID(),
        conversation_id: conversation.id,
        role: m.role,
        content: m.content,
        attachments: [],
        status: "complete",
        created_at: new Date(start + i * 60_000).toISOString(),
      };
    });
    store.save();
    app.sendJson(res, 201, { conversation: conversationRecord(chats, conversation) });
  });

  app.route("POST", "/__control/chat/settings", (req, res) => {
    const fields = req.json<Record<string, unknown>>() ?? {};
    if (typeof fields.dialect === "string") {
      if (!DIALECTS.has(fields.dialect)) throw new DevHttpError(422, "dialect must be sse, ndjson or json.");
      settings.dialect = fields.dialect as StreamDialect;
    }
    if (typeof fields.delayMs === "number" && fields.delayMs >= 0) settings.delayMs = fields.delayMs;
    app.sendJson(res, 200, settings);
  });
}
