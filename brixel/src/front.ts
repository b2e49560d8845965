// The daemon's side of the native front: a whole run forwarded over the session socket.
//
// Request, one JSON line; every byte string in base64 (arguments and input are bytes, not text):
//   {"front": 1, "argv": [...], "cwd": "...", "env": {"NAME": "..."}, "stdin": "..." | null}
// Reply: newlines while the run goes on (so the front can tell a silent daemon from a long
// action), then one header line and the run's standard output:
//   {"exit": N, "bytes": M}\n followed by M bytes
//   {"elsewhere": true}\n   — this daemon does not serve that session (or is closing): the front
//                            hands the run to the program itself.
import type { Outcome } from "./cli.js";

export const FRONT_VERSION = 1;

export interface FrontRun {
  argv: string[];
  cwd: string;
  env: Record<string, string>;
  stdin: string | null;
}

const text = (b64: unknown): string | null => (typeof b64 === "string" ? Buffer.from(b64, "base64").toString("utf8") : null);

/** Whether a request line comes from a front at all (of any version). */
export function fromFront(msg: unknown): msg is { front: unknown } {
  return typeof msg === "object" && msg !== null && "front" in msg;
}

/** The run a front forwarded, or null for a request of another version or shape. */
export function readFrontRun(msg: { front: unknown }): FrontRun | null {
  const m = msg as Record<string, unknown>;
  if (m.front !== FRONT_VERSION || !Array.isArray(m.argv)) return null;
  const argv: string[] = [];
  for (const a of m.argv) {
    const t = text(a);
    if (t === null) return null;
    argv.push(t);
  }
  const cwd = text(m.cwd);
  if (cwd === null || typeof m.env !== "object" || m.env === null) return null;
  const env: Record<string, string> = {};
  for (const [k, v] of Object.entries(m.env)) {
    const t = text(v);
    if (t === null) return null;
    env[k] = t;
  }
  const stdin = m.stdin === null || m.stdin === undefined ? null : text(m.stdin);
  return { argv, cwd, env, stdin };
}

export const KEEPALIVE = "\n";
export const KEEPALIVE_MS = 1000;
export const ELSEWHERE_REPLY = JSON.stringify({ elsewhere: true }) + "\n";

export function outcomeReply({ text: out, code }: Outcome): Buffer {
  const body = Buffer.from(out, "utf8");
  return Buffer.concat([Buffer.from(JSON.stringify({ exit: code, bytes: body.length }) + "\n"), body]);
}
