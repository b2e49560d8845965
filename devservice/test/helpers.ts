// Starts the real service on a free port with fresh folders, and talks to it like the app does.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startService, type RunningService } from "../src/server.js";

export interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: any;
}

export class TestService {
  lines: string[] = [];
  private constructor(
    readonly running: RunningService,
    readonly dir: string,
    private readonly ca: Buffer,
  ) {}

  static async start(dir = mkdtempSync(join(tmpdir(), "devservice-test-"))): Promise<TestService> {
    const lines: string[] = [];
    const running = await startService({
      host: "127.0.0.1",
      port: 0,
      dataDir: join(dir, "data"),
      certFile: join(dir, "tls", "certificate.pem"),
      log: (line) => lines.push(line),
    });
    const service = new TestService(running, dir, readFileSync(running.certFile));
    service.lines = lines;
    return service;
  }

  async stop(removeFiles = true): Promise<void> {
    await this.running.close();
    if (removeFiles) rmSync(this.dir, { recursive: true, force: true });
  }

  send(method: string, path: string, options: { headers?: Record<string, string>; body?: string } = {}): Promise<Answer> {
    const url = new URL(path, this.running.url);
    return new Promise((resolve, reject) => {
      const req = request(url, { method, ca: this.ca, headers: options.headers }, (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          let body: unknown = text;
          try {
            body = text === "" ? null : JSON.parse(text);
          } catch {
            // not JSON
          }
          resolve({ status: res.statusCode ?? 0, headers: res.headers, body });
        });
      });
      req.on("error", reject);
      if (options.body !== undefined) req.write(options.body);
      req.end();
    });
  }

  /** The ready account's password from the console line. */
  readyPassword(): string {
    const line = this.lines.find((l) => l.includes("ready account"));
    return /password (\S+)/.exec(line ?? "")![1]!;
  }

  async codeFor(email: string): Promise<string> {
    const answer = await this.send("GET", `/__control/auth/code?email=${encodeURIComponent(email)}`);
    if (answer.status !== 200) throw new Error(`no code for ${email}`);
    return answer.body.code;
  }
}

/** A frontend-API client as the app is one: it keeps the client token the service hands out. */
export class FapiClient {
  token = "";
  constructor(private readonly service: TestService) {}

  async call(method: string, path: string, form?: Record<string, string>): Promise<Answer> {
    const answer = await this.service.send(
      method === "GET" ? "GET" : "POST",
      `${path}${path.includes("?") ? "&" : "?"}_is_native=1${method !== "GET" && method !== "POST" ? `&_method=${method}` : ""}`,
      {
        headers: { authorization: this.token, "content-type": "application/x-www-form-urlencoded" },
        body: form ? new URLSearchParams(form).toString() : undefined,
      },
    );
    const header = answer.headers["authorization"];
    if (typeof header === "string" && header !== "") this.token = header;
    return answer;
  }
}
