// The service core: a route table, request reading and JSON answers. Feature modules register
// their routes through `DevService` and never touch the server itself.
import type { IncomingHttpHeaders, IncomingMessage, ServerResponse } from "node:http";
import { verifySessionToken } from "./session-token.js";

export interface DevRequest {
  /** Upper case; a "?_method=" override is already applied. */
  method: string;
  /** Full URL, searchParams available. */
  url: URL;
  /** From the ":name" segments of the route pattern. */
  params: Record<string, string>;
  headers: IncomingHttpHeaders;
  /** The whole request body. */
  body: Buffer;
  /** Throws DevHttpError(400) on bad JSON. */
  json<T = unknown>(): T;
  form(): URLSearchParams;
  /** User of a valid "Authorization: Bearer <session JWT>" issued by the auth module. */
  userId: string | null;
}

export type DevHandler = (req: DevRequest, res: ServerResponse) => void | Promise<void>;

export interface DevService {
  route(method: string, pattern: string, handler: DevHandler): void;
  sendJson(res: ServerResponse, status: number, body: unknown): void;
  /** Where modules may keep state files. */
  dataDir: string;
  /** The service's console (sign-up codes and the like). */
  log(line: string): void;
}

export class DevHttpError extends Error {
  constructor(
    public status: number,
    message: string,
  ) {
    super(message);
  }
}

interface Route {
  method: string;
  segments: string[];
  handler: DevHandler;
}

/** Splits a path into its segments, percent-decoded; "/a/b/" and "/a/b" are the same path. */
function segmentsOf(path: string): string[] {
  return path
    .split("/")
    .filter((s) => s !== "")
    .map((s) => {
      try {
        return decodeURIComponent(s);
      } catch {
        return s;
      }
    });
}

function match(route: Route, segments: string[]): Record<string, string> | null {
  const pattern = route.segments;
  const rest = pattern.length > 0 && pattern[pattern.length - 1] === "*";
  if (rest ? segments.length < pattern.length - 1 : segments.length !== pattern.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const p = pattern[i]!;
    if (p === "*" && i === pattern.length - 1) {
      params["*"] = segments.slice(i).join("/");
      return params;
    }
    const s = segments[i]!;
    if (p.startsWith(":")) params[p.slice(1)] = s;
    else if (p !== s) return null;
  }
  return params;
}

function bearerUser(headers: IncomingHttpHeaders): string | null {
  const header = headers.authorization;
  if (typeof header !== "string" || !header.startsWith("Bearer ")) return null;
  return verifySessionToken(header.slice("Bearer ".length).trim())?.sub ?? null;
}

async function readBody(req: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  for await (const chunk of req) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks);
}

export interface DevServiceOptions {
  dataDir: string;
  log?: (line: string) => void;
}

/** The core: modules register routes on `service`; the server hands every request to `handle`. */
export class DevServiceCore implements DevService {
  readonly dataDir: string;
  private readonly routes: Route[] = [];
  private readonly logLine: (line: string) => void;

  constructor(options: DevServiceOptions) {
    this.dataDir = options.dataDir;
    this.logLine = options.log ?? ((line) => console.log(line));
  }

  route(method: string, pattern: string, handler: DevHandler): void {
    this.routes.push({ method: method.toUpperCase(), segments: segmentsOf(pattern), handler });
  }

  sendJson(res: ServerResponse, status: number, body: unknown): void {
    if (res.headersSent) return;
    const text = JSON.stringify(body);
    res.writeHead(status, {
      "Content-Type": "application/json; charset=utf-8",
      "Content-Length": Buffer.byteLength(text),
    });
    res.end(text);
  }

  log(line: string): void {
    this.logLine(line);
  }

  /** Answers one request: CORS, method override, route match, errors as JSON. */
  async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    // The web view calls the service from its own scheme; answer every origin and let it read
    // the client token header.
    const origin = req.headers.origin;
    res.setHeader("Access-Control-Allow-Origin", typeof origin === "string" && origin !== "" ? origin : "*");
    res.setHeader("Vary", "Origin");
    res.setHeader("Access-Control-Expose-Headers", "Authorization");
    if (req.method === "OPTIONS") {
      res.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      res.setHeader("Access-Control-Allow-Headers", (req.headers["access-control-request-headers"] as string | undefined) ?? "*");
      res.setHeader("Access-Control-Max-Age", "600");
      res.writeHead(204);
      res.end();
      return;
    }

    const url = new URL(req.url ?? "/", "https://127.0.0.1");
    let method = (req.method ?? "GET").toUpperCase();
    const override = url.searchParams.get("_method");
    if (method === "POST" && override) method = override.toUpperCase();

    try {
      const body = await readBody(req);
      const segments = segmentsOf(url.pathname);
      let params: Record<string, string> | null = null;
      let route: Route | undefined;
      let pathMatched = false;
      for (const r of this.routes) {
        const p = match(r, segments);
        if (!p) continue;
        pathMatched = true;
        if (r.method !== method) continue;
        route = r;
        params = p;
        break;
      }
      if (!route || !params) {
        if (url.pathname !== "/favicon.ico") this.log(`devservice: no route for ${method} ${url.pathname}`);
        throw new DevHttpError(pathMatched ? 405 : 404, pathMatched ? "method not allowed" : "not found");
      }
      const request: DevRequest = {
        method,
        url,
        params,
        headers: req.headers,
        body,
        json<T>() {
          try {
            return JSON.parse(body.toString("utf8")) as T;
          } catch {
            throw new DevHttpError(400, "request body is not valid JSON");
          }
        },
        form() {
          return new URLSearchParams(body.toString("utf8"));
        },
        userId: bearerUser(req.headers),
      };
      await route.handler(request, res);
      if (!res.headersSent) this.sendJson(res, 204, null);
    } catch (error) {
      if (error instanceof DevHttpError) {
        this.sendJson(res, error.status, { error: error.message });
      } else {
        this.log(`devservice: ${method} ${url.pathname} failed: ${error instanceof Error ? error.stack : String(error)}`);
        if (!res.headersSent) this.sendJson(res, 500, { error: "internal error" });
        else res.end();
      }
    }
  }
}
