// The session daemon: one per (session, profile), holding the browser between runs.
import * as fs from "node:fs";
import * as net from "node:net";
import * as path from "node:path";
import { ELSEWHERE, internalError, runCommand, type Caller, type Outcome } from "./cli.js";
import { ELSEWHERE_REPLY, fromFront, KEEPALIVE, KEEPALIVE_MS, outcomeReply, readFrontRun } from "./front.js";
import { readLines, type Request } from "./protocol.js";
import { ok, safeMessage, VerbError } from "./result.js";
import { Session, type BrowserState } from "./session.js";
import { runBatch } from "./verbs/batch.js";
import { VERBS } from "./verbs/index.js";

export interface DaemonConfig {
  session: string;
  profile: string;
  chrome: string;
  headed: boolean;
  socket: string;
  lock: string;
  log: string;
}

export interface DaemonReply {
  success: boolean;
  data?: unknown;
  error?: string;
  browser: BrowserState | "none";
  pid: number;
}

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return (e as NodeJS.ErrnoException).code === "EPERM";
  }
}

function reachable(socketPath: string): Promise<boolean> {
  return new Promise((resolve) => {
    const sock = net.createConnection(socketPath);
    sock.once("connect", () => {
      sock.destroy();
      resolve(true);
    });
    sock.once("error", () => resolve(false));
  });
}

const LOCK_WAIT_MS = 15_000;

/**
 * A session nobody has used for this long ends with its browser, so that a caller that died
 * without closing it (a crashed application) does not leave a browser running for good.
 */
function idleLimitMs(): number {
  const raw = process.env.BRIXEL_IDLE_TIMEOUT;
  if (raw !== undefined && /^\d{1,7}$/.test(raw.trim())) return Number(raw) * 1000;
  return 60 * 60 * 1000;
}

/**
 * Creates the lock file with this daemon's pid already in it. The file is written under a name of
 * its own and then linked into place, so no other daemon ever reads it empty: one that did took
 * it for a stale lock, removed it and took the session too.
 */
function createLock(lock: string): boolean {
  const own = `${lock}.${process.pid}`;
  fs.writeFileSync(own, String(process.pid), { mode: 0o600 });
  try {
    fs.linkSync(own, lock);
    return true;
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code !== "EEXIST") throw e;
    return false;
  } finally {
    fs.rmSync(own, { force: true });
  }
}

/**
 * Takes the session's lock file. A live holder that still answers on the socket is the session's
 * daemon (this one lost a start race); a live holder without a socket is closing, so wait for it.
 */
async function takeLock(lock: string, socket: string): Promise<boolean> {
  const deadline = Date.now() + LOCK_WAIT_MS;
  while (Date.now() < deadline) {
    if (createLock(lock)) return true;
    let holder = 0;
    try {
      holder = Number(fs.readFileSync(lock, "utf8").trim());
    } catch {
      continue;
    }
    if (!holder || !alive(holder)) {
      fs.rmSync(lock, { force: true });
      continue;
    }
    if (await reachable(socket)) return false;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

export async function runDaemon(configText: string): Promise<void> {
  const cfg = JSON.parse(configText) as DaemonConfig;
  process.title = `brixel-daemon ${cfg.session}`;
  if (!(await takeLock(cfg.lock, cfg.socket))) process.exit(0);
  fs.rmSync(cfg.socket, { force: true });

  const session = new Session({ name: cfg.session, profile: cfg.profile, chrome: cfg.chrome, headed: cfg.headed });
  const inFlight = new Set<AbortController>();
  let closing = false;
  let lastActive = Date.now();

  /** Stops taking runs at once (a new run then starts a new daemon), then ends the browser. */
  const stop = async (): Promise<void> => {
    if (closing) return;
    closing = true;
    server.close();
    fs.rmSync(cfg.socket, { force: true });
    for (const c of inFlight) c.abort();
    await session.close();
  };
  const exit = (): never => {
    fs.rmSync(cfg.lock, { force: true });
    // An empty log tells nothing; one with messages stays for whoever looks into a problem.
    try {
      if (fs.statSync(cfg.log).size === 0) fs.rmSync(cfg.log, { force: true });
    } catch {
      /* already gone */
    }
    process.exit(0);
  };

  const serve = async (req: Request, signal: AbortSignal): Promise<DaemonReply & { close?: boolean }> => {
    const base = { pid: process.pid };
    if (req.verb === "close") {
      const was: BrowserState | "none" = session.running ? "running" : "none";
      await stop();
      return { ...base, success: true, data: { closed: true, session: cfg.session }, browser: was, close: true };
    }
    let browser: BrowserState;
    try {
      browser = await session.ensure();
    } catch (e) {
      return { ...base, success: false, error: safeMessage(e), browser: "none" };
    }
    // A working folder that is not an absolute path cannot say where a relative operand lies.
    const cwd = typeof req.cwd === "string" && path.isAbsolute(req.cwd) ? req.cwd : process.cwd();
    const ctx = { session, signal, timeout: req.timeout, cwd };
    try {
      if (req.verb === "batch") {
        const out = await runBatch(ctx, req.steps ?? [], req.bail ?? false);
        return out.ok
          ? { ...base, success: true, data: out.data, browser }
          : { ...base, success: false, error: out.error, data: out.data, browser };
      }
      const v = VERBS.get(req.verb);
      if (!v) throw new VerbError(`unknown verb ${JSON.stringify(req.verb)}`);
      const parsed = v.parse(req.args);
      if (!parsed.ok) throw new VerbError(parsed.error);
      const data = await v.run(ctx, parsed.value);
      return { ...base, success: true, data, browser };
    } catch (e) {
      return { ...base, success: false, error: safeMessage(e), browser };
    }
  };

  /**
   * A whole run forwarded by the native front: the same steps as a run in its own process, with
   * the front's arguments, environment and input, answered here instead of over a second socket.
   */
  const runForFront = async (conn: net.Socket, msg: { front: unknown }, controller: AbortController): Promise<void> => {
    const run = readFrontRun(msg);
    if (!run || closing) {
      conn.end(ELSEWHERE_REPLY);
      return;
    }
    inFlight.add(controller);
    lastActive = Date.now();
    const beat = setInterval(() => {
      if (!conn.destroyed) conn.write(KEEPALIVE);
    }, KEEPALIVE_MS);
    let closeAfter = false;
    const caller: Caller = {
      env: run.env,
      cwd: () => run.cwd,
      readStdin: async () => run.stdin ?? "",
      reach: async (paths) => {
        if (paths.socket !== cfg.socket || closing) return ELSEWHERE;
        return ok({
          started: false,
          ask: async (req: Request) => {
            const { close, ...reply } = await serve(req, controller.signal);
            closeAfter = close === true;
            return ok(reply);
          },
        });
      },
    };
    let out: Outcome | typeof ELSEWHERE;
    try {
      out = await runCommand(run.argv, caller);
    } catch (e) {
      out = internalError(e);
    }
    clearInterval(beat);
    inFlight.delete(controller);
    lastActive = Date.now();
    if (!conn.destroyed) conn.end(out === ELSEWHERE ? ELSEWHERE_REPLY : outcomeReply(out));
    if (closeAfter) {
      conn.once("close", exit);
      setTimeout(exit, 500);
    }
  };

  const server = net.createServer((conn) => {
    let handled = false;
    let finished = false;
    const controller = new AbortController();
    // A caller that goes away (killed, timed out) cancels what it asked for.
    conn.on("close", () => {
      if (!finished) controller.abort();
    });
    conn.on("error", () => undefined);
    readLines(
      conn,
      (msg) => {
        if (handled) return;
        handled = true;
        if (fromFront(msg)) {
          void runForFront(conn, msg, controller).then(() => {
            finished = true;
          });
          return;
        }
        if (closing) {
          conn.destroy();
          return;
        }
        inFlight.add(controller);
        lastActive = Date.now();
        void serve(msg as Request, controller.signal).then((reply) => {
          finished = true;
          inFlight.delete(controller);
          lastActive = Date.now();
          const { close, ...out } = reply;
          if (!conn.destroyed) conn.end(JSON.stringify(out) + "\n");
          if (close) {
            // Let the reply leave before the process goes.
            conn.once("close", exit);
            setTimeout(exit, 500);
          }
        });
      },
      () => conn.destroy(),
    );
  });

  server.on("error", (e) => {
    process.stderr.write(`brixel daemon: ${e.message}\n`);
    fs.rmSync(cfg.lock, { force: true });
    process.exit(1);
  });
  const oldUmask = process.umask(0o177);
  server.listen(cfg.socket, () => {
    process.umask(oldUmask);
    fs.chmodSync(cfg.socket, 0o600);
    // Should another daemon ever take over the socket path, this one is unreachable: it ends.
    const ino = fs.statSync(cfg.socket).ino;
    setInterval(() => {
      let current: number | null = null;
      try {
        current = fs.statSync(cfg.socket).ino;
      } catch {
        /* removed */
      }
      if (current !== ino && !closing) {
        // The socket and lock now belong to the other daemon: leave them alone.
        closing = true;
        server.close();
        for (const c of inFlight) c.abort();
        void session.close().then(() => process.exit(0));
      }
    }, 2000).unref();
    const idle = idleLimitMs();
    if (idle > 0) {
      setInterval(
        () => {
          if (!closing && inFlight.size === 0 && Date.now() - lastActive >= idle) void stop().then(exit);
        },
        Math.min(idle, 30_000),
      ).unref();
    }
    // Start the browser now so that the first run does not wait for it twice.
    session.ensure().catch(() => undefined);
  });
  for (const sig of ["SIGTERM", "SIGINT", "SIGHUP"] as const) process.on(sig, () => void stop().then(exit));
  process.on("uncaughtException", (e) => process.stderr.write(`brixel daemon: ${e.stack ?? e}\n`));
  process.on("unhandledRejection", (e) => process.stderr.write(`brixel daemon: ${String(e)}\n`));
}
