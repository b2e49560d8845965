// The assistant service's integrations, memories, research and image generation, kept per user in
// "studio.json". Nothing here calls an outside service:
// - connecting an integration answers a redirect URL to "/connect/<toolkit>" on this service;
//   opening that page marks the connection active (as the real authorisation would);
// - research answers a scripted Markdown text with two sources; a query containing "/fail"
//   answers 502 with a detail, one containing "/slow" waits POST /__control/studio/settings
//   {"researchDelayMs"} first;
// - image generation answers a small PNG of one colour derived from the prompt; a prompt
//   containing "/fail" answers 502 with a detail.
import { randomUUID } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import type { ServerResponse } from "node:http";
import type { DevRequest, DevService } from "../app.js";

/** A failure answered as {"detail": message}, as the assistant service words them. */
class Detail extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

interface Connection {
  id: string;
  toolkit: string;
  status: string;
}
interface Memory {
  id: string;
  content: string;
  updated_at: string;
}
interface UserStudio {
  connections: Connection[];
  memories: Memory[];
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** An opaque RGB PNG of one colour. */
export function solidPng(width: number, height: number, rgb: [number, number, number]): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // colour type RGB
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set(rgb, 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function colourOf(text: string): [number, number, number] {
  let h = 0;
  for (const ch of text) h = (h * 31 + ch.codePointAt(0)!) >>> 0;
  return [h & 0xff, (h >>> 8) & 0xff, (h >>> 16) & 0xff];
}

/**
 * This service's own origin as the client reached it, for links back to it (the connect page,
 * research sources, the room URL). The request's URL carries no port, so the Host header names
 * it; only a loopback host is taken from there.
 */
export function serviceOrigin(req: DevRequest): string {
  const host = req.headers.host ?? "";
  return /^(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?$/i.test(host) ? `https://${host}` : `${req.url.protocol}//${req.url.host}`;
}

const SIZES = new Set(["auto", "1024x1024", "1024x1536", "1536x1024"]);
const MODES = new Set(["web", "x", "extract", "crawl", "deep"]);

export function register(service: DevService): void {
  const app = {
    ...service,
    sendJson: service.sendJson.bind(service),
    route(method: string, pattern: string, handler: (req: DevRequest, res: ServerResponse) => unknown) {
      service.route(method, pattern, async (req, res) => {
        try {
          await handler(req, res);
        } catch (error) {
          if (!(error instanceof Detail)) throw error;
          service.sendJson(res, error.status, { detail: error.message });
        }
      });
    },
  };
  const file = join(service.dataDir, "studio.json");
  let all: Record<string, UserStudio> = {};
  try {
    if (existsSync(file)) all = JSON.parse(readFileSync(file, "utf8"));
  } catch {
    all = {};
  }
  let researchDelayMs = 0;
  const save = () => {
    mkdirSync(service.dataDir, { recursive: true });
    writeFileSync(`${file}.tmp`, JSON.stringify(all));
    renameSync(`${file}.tmp`, file);
  };
  const user = (req: DevRequest): UserStudio => {
    if (!req.userId) throw new Detail(401, "Not authenticated.");
    return (all[req.userId] ??= { connections: [], memories: [] });
  };
  const text = (value: unknown, name: string): string => {
    if (typeof value !== "string" || value.trim() === "") throw new Detail(422, `${name} is required`);
    return value;
  };
  const base = serviceOrigin;

  app.route("GET", "/api/composio/connections", (req, res) => app.sendJson(res, 200, user(req).connections));
  app.route("POST", "/api/composio/connect", (req, res) => {
    const data = user(req);
    const toolkit = text(req.json<{ toolkit?: unknown }>().toolkit, "toolkit").toLowerCase();
    let connection = data.connections.find((c) => c.toolkit.toLowerCase() === toolkit);
    if (!connection) {
      connection = { id: `ca_${randomUUID()}`, toolkit, status: "INITIATED" };
      data.connections.push(connection);
      save();
    }
    app.sendJson(res, 200, {
      redirect_url: `${base(req)}/connect/${encodeURIComponent(toolkit)}?connection=${encodeURIComponent(connection.id)}`,
      connection_id: connection.id,
    });
  });
  // The page the user's browser opens: authorises at once.
  app.route("GET", "/connect/:toolkit", (req, res) => {
    const id = req.url.searchParams.get("connection") ?? "";
    for (const data of Object.values(all)) {
      const connection = data.connections.find((c) => c.id === id);
      if (connection) connection.status = "ACTIVE";
    }
    save();
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end("<!doctype html><title>Connected</title><p>Connected. You can close this page.</p>");
  });
  app.route("DELETE", "/api/composio/connections/:id", (req, res) => {
    const data = user(req);
    const before = data.connections.length;
    data.connections = data.connections.filter((c) => c.id !== req.params.id);
    if (data.connections.length === before) throw new Detail(404, "Connection not found");
    save();
    res.writeHead(204).end();
  });
  // The list of connections a test starts from.
  app.route("POST", "/__control/studio/connections", (req, res) => {
    const body = req.json<{ user?: string; connections?: Connection[] }>();
    const userId = text(body.user, "user");
    (all[userId] ??= { connections: [], memories: [] }).connections = body.connections ?? [];
    save();
    app.sendJson(res, 200, {});
  });
  app.route("POST", "/__control/studio/settings", (req, res) => {
    const body = req.json<{ researchDelayMs?: number }>();
    if (typeof body.researchDelayMs === "number") researchDelayMs = Math.max(0, body.researchDelayMs);
    app.sendJson(res, 200, { researchDelayMs });
  });

  app.route("GET", "/api/mem0/memories", (req, res) => app.sendJson(res, 200, user(req).memories));
  app.route("POST", "/api/mem0/memories", (req, res) => {
    const data = user(req);
    const memory = {
      id: `mem_${randomUUID()}`,
      content: text(req.json<{ content?: unknown }>().content, "content"),
      updated_at: new Date().toISOString(),
    };
    data.memories.push(memory);
    save();
    app.sendJson(res, 200, memory);
  });
  app.route("PATCH", "/api/mem0/memories/:id", (req, res) => {
    const memory = user(req).memories.find((m) => m.id === req.params.id);
    if (!memory) throw new Detail(404, "Memory not found");
    memory.content = text(req.json<{ content?: unknown }>().content, "content");
    memory.updated_at = new Date().toISOString();
    save();
    app.sendJson(res, 200, memory);
  });
  app.route("DELETE", "/api/mem0/memories/:id", (req, res) => {
    const data = user(req);
    const before = data.memories.length;
    data.memories = data.memories.filter((m) => m.id !== req.params.id);
    if (data.memories.length === before) throw new Detail(404, "Memory not found");
    save();
    res.writeHead(204).end();
  });

  app.route("POST", "/api/research/run", async (req, res) => {
    user(req);
    const body = req.json<{ query?: unknown; mode?: unknown }>();
    const query = text(body.query, "query");
    const mode = typeof body.mode === "string" && MODES.has(body.mode) ? body.mode : "web";
    if (query.includes("/fail")) throw new Detail(502, "The research provider is unavailable.");
    if (query.includes("/slow") && researchDelayMs > 0) await new Promise((r) => setTimeout(r, researchDelayMs));
    app.sendJson(res, 200, {
      answer: `## ${query}\n\nA scripted **${mode}** answer from the development service [1][2].\n\n- first finding\n- second finding\n\n<b>not markup</b>`,
      sources: [
        { title: "Development service notes", url: `${base(req)}/connect/notes` },
        { title: "An unparsable source", url: "not a url" },
      ],
    });
  });

  app.route("POST", "/api/images/generate", (req, res) => {
    user(req);
    const body = req.json<{ prompt?: unknown; size?: unknown; images?: unknown }>();
    const prompt = text(body.prompt, "prompt");
    if (prompt.includes("/fail")) throw new Detail(502, "The image model is unavailable.");
    const size = typeof body.size === "string" && SIZES.has(body.size) ? body.size : "auto";
    const [w, h] = size === "1024x1536" ? [16, 24] : size === "1536x1024" ? [24, 16] : [16, 16];
    app.sendJson(res, 200, { b64_json: solidPng(w, h, colourOf(prompt)).toString("base64") });
  });
}
