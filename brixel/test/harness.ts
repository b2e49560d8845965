// Test helpers: pages served on 127.0.0.1, and runs of the built program against a private session.
import { spawn } from "node:child_process";
import * as fs from "node:fs";
import * as http from "node:http";
import type { AddressInfo } from "node:net";
import * as os from "node:os";
import * as path from "node:path";
import { fileURLToPath } from "node:url";
import type { TestContext } from "node:test";

const here = path.dirname(fileURLToPath(import.meta.url));
// Tests run from dist/test; the bundle sits one level up.
export const BUNDLE = path.resolve(here, "..", "brixel.js");
/** A built `brixel` program to test (the native front) instead of node on the bundle. */
export const PROGRAM = process.env.BRIXEL_TEST_PROGRAM || null;

export type Handler = string | ((req: http.IncomingMessage, res: http.ServerResponse) => void);

export interface Site {
  url(p: string): string;
  close(): Promise<void>;
}

export async function serve(routes: Record<string, Handler>): Promise<Site> {
  const server = http.createServer((req, res) => {
    const route = routes[(req.url ?? "/").split("?")[0]!];
    if (route === undefined) {
      res.writeHead(404).end("not found");
      return;
    }
    if (typeof route === "string") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(route);
      return;
    }
    route(req, res);
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address() as AddressInfo;
  return {
    url: (p) => `http://127.0.0.1:${port}${p}`,
    close: () =>
      new Promise((r) => {
        server.closeAllConnections();
        server.close(() => r());
      }),
  };
}

export interface RunResult {
  code: number | null;
  stdout: string;
  stderr: string;
  report: Record<string, any>;
}

/** The last stdout line that parses as JSON, as the application reads it. */
export function lastJson(text: string): Record<string, any> | null {
  const lines = text
    .split("\n")
    .map((l) => l.trim())
    .filter(Boolean)
    .reverse();
  for (const l of lines) {
    try {
      return JSON.parse(l);
    } catch {
      /* keep looking */
    }
  }
  return null;
}

export interface RunOptions {
  stdin?: string;
  env?: Record<string, string | undefined>;
  globals?: string[];
  cwd?: string;
  /** Called with the child right after it starts (to kill it, for instance). */
  onSpawn?: (pid: number) => void;
}

export function runRaw(argv: string[], env: Record<string, string | undefined>, opts: RunOptions = {}): Promise<RunResult> {
  return new Promise((resolve, reject) => {
    const [cmd, args] = PROGRAM ? [PROGRAM, argv] : [process.execPath, [BUNDLE, ...argv]];
    const child = spawn(cmd, args, { env: env as NodeJS.ProcessEnv, cwd: opts.cwd, stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.setEncoding("utf8").on("data", (c: string) => {
      stdout += c;
    });
    child.stderr.setEncoding("utf8").on("data", (c: string) => {
      stderr += c;
    });
    child.on("error", reject);
    child.on("close", (code) => resolve({ code, stdout, stderr, report: lastJson(stdout) ?? {} }));
    if (opts.onSpawn && child.pid) opts.onSpawn(child.pid);
    // A run that needs no input may end before its input is written.
    child.stdin.on("error", () => undefined);
    child.stdin.end(opts.stdin ?? "");
  });
}

/** An isolated environment: own runtime, config and data folders, no display. */
export function isolatedEnv(dir: string, extra: Record<string, string | undefined> = {}): Record<string, string | undefined> {
  const env: Record<string, string | undefined> = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.BRIXEL_CHROME_PATH;
  for (const sub of ["run", "config", "data"]) fs.mkdirSync(path.join(dir, sub), { recursive: true, mode: 0o700 });
  return {
    ...env,
    XDG_RUNTIME_DIR: path.join(dir, "run"),
    XDG_CONFIG_HOME: path.join(dir, "config"),
    XDG_DATA_HOME: path.join(dir, "data"),
    // Long enough for any action on a busy machine; tests of the time-out itself set a short one.
    BRIXEL_DEFAULT_TIMEOUT: "30000",
    ...extra,
  };
}

let counter = 0;

export interface TestSession {
  name: string;
  dir: string;
  profile: string;
  env: Record<string, string | undefined>;
  run(args: string[], opts?: RunOptions): Promise<RunResult>;
  /** Runs and insists on success, returning the report's data. */
  ok(args: string[], opts?: RunOptions): Promise<any>;
  /** Runs and insists on failure, returning the report's error text. */
  fails(args: string[], opts?: RunOptions): Promise<string>;
  daemonPid(): number | null;
}

/** A session with its own name and temporary profile; its daemon is closed when the test ends. */
export function session(t: TestContext, extraEnv: Record<string, string | undefined> = {}): TestSession {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "brixel-test-"));
  const name = `test-${process.pid}-${++counter}`;
  const profile = path.join(dir, "profile");
  const env = isolatedEnv(dir, extraEnv);
  let pid: number | null = null;
  const s: TestSession = {
    name,
    dir,
    profile,
    env,
    run: async (args, opts = {}) => {
      const globals = opts.globals ?? ["--json", "--session", name, "--profile", profile];
      const r = await runRaw([...globals, ...args], { ...env, ...(opts.env ?? {}) }, opts);
      const p = r.report.lifecycle?.daemonPid;
      if (typeof p === "number") pid = p;
      return r;
    },
    ok: async (args, opts) => {
      const r = await s.run(args, opts);
      if (r.code !== 0 || r.report.success !== true) {
        throw new Error(`expected success of ${JSON.stringify(args)}, got ${r.code}: ${r.stdout}${r.stderr}`);
      }
      return r.report.data;
    },
    fails: async (args, opts) => {
      const r = await s.run(args, opts);
      if (r.code === 0 || r.report.success !== false || typeof r.report.error !== "string") {
        throw new Error(`expected failure of ${JSON.stringify(args)}, got ${r.code}: ${r.stdout}${r.stderr}`);
      }
      return r.report.error as string;
    },
    daemonPid: () => pid,
  };
  t.after(async () => {
    await s.run(["close"]).catch(() => undefined);
    if (pid !== null) await waitGone(pid, 120_000);
    if (pid !== null && alive(pid)) process.kill(pid, "SIGKILL");
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return s;
}

export function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Waits until `pid` has ended; the bound only turns a process that never ends into a failure. */
export async function waitGone(pid: number, ms: number): Promise<boolean> {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (!alive(pid)) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return !alive(pid);
}

/** Chromium processes that use the given profile directory. */
export function browserPids(profile: string): number[] {
  const pids: number[] = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      if (cmd.includes("chromium") && cmd.includes(profile) && !cmd.includes("brixel.js")) pids.push(Number(entry));
    } catch {
      /* gone meanwhile */
    }
  }
  return pids;
}

export function page(body: string, title = "Test page"): string {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;
}
