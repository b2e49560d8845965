// The run's side of the socket: reach the session daemon, starting it when needed.
import { spawn } from "node:child_process";
import * as fs from "node:fs";
import * as net from "node:net";
import type { DaemonConfig, DaemonReply } from "./daemon.js";
import { ensureProfileDir, type SessionPaths } from "./paths.js";
import { readLines, sendLine, type Request } from "./protocol.js";
import { err, ok, type Result } from "./result.js";

export const DAEMON_MARKER = "__brixel-daemon__";
const START_WAIT_MS = 20_000;

function connect(socketPath: string): Promise<net.Socket | null> {
  return new Promise((resolve) => {
    const sock = net.createConnection(socketPath);
    sock.once("connect", () => {
      sock.removeAllListeners("error");
      resolve(sock);
    });
    sock.once("error", () => resolve(null));
  });
}

function startDaemon(paths: SessionPaths, chrome: string, headed: boolean): { exited: () => boolean } {
  const cfg: DaemonConfig = {
    session: paths.session,
    profile: paths.profile,
    chrome,
    headed,
    socket: paths.socket,
    lock: paths.lock,
    log: paths.log,
  };
  const log = fs.openSync(paths.log, "w", 0o600);
  const child = spawn(process.execPath, [__filename, DAEMON_MARKER, JSON.stringify(cfg)], {
    detached: true,
    stdio: ["ignore", log, log],
    cwd: "/",
  });
  fs.closeSync(log);
  let gone = false;
  child.on("exit", () => {
    gone = true;
  });
  child.unref();
  return { exited: () => gone };
}

/** An open connection to the session's daemon, and whether this run started it. */
export async function reach(
  paths: SessionPaths,
  chrome: string | null,
  headed: boolean,
): Promise<Result<{ sock: net.Socket; started: boolean }>> {
  const existing = await connect(paths.socket);
  if (existing) return ok({ sock: existing, started: false });
  if (chrome === null) return err("no session is running");
  const profile = ensureProfileDir(paths.profile);
  if (!profile.ok) return profile;
  const daemon = startDaemon(paths, chrome, headed);
  const deadline = Date.now() + START_WAIT_MS;
  while (Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 15));
    const sock = await connect(paths.socket);
    if (sock) return ok({ sock, started: true });
    // A daemon that exits at once lost a race to another one, which may still be coming up.
    if (daemon.exited() && !fs.existsSync(paths.lock)) return err(`the session daemon could not start; see ${paths.log}`);
  }
  return err(`the session daemon did not come up within ${START_WAIT_MS / 1000}s; see ${paths.log}`);
}

/** Sends one request and waits for its single reply line. */
export function ask(sock: net.Socket, req: Request): Promise<Result<DaemonReply>> {
  return new Promise((resolve) => {
    let done = false;
    const finish = (r: Result<DaemonReply>): void => {
      if (!done) {
        done = true;
        resolve(r);
        sock.destroy();
      }
    };
    readLines(
      sock,
      (msg) => finish(ok(msg as DaemonReply)),
      () => finish(err("the session daemon sent an unreadable reply")),
    );
    sock.on("close", () => finish(err("the session daemon ended before answering")));
    sock.on("error", () => undefined);
    sendLine(sock, req);
  });
}
