// Newline-delimited JSON between a run and its session daemon.
import type { Socket } from "node:net";

export interface Request {
  verb: string;
  args: string[];
  steps?: string[][];
  bail?: boolean;
  timeout: number;
  /** The caller's working folder: relative file operands resolve against it, not the daemon's. */
  cwd?: string;
}

/** Calls `onMessage` for every complete line that arrives on the socket. */
export function readLines(socket: Socket, onMessage: (msg: unknown) => void, onBad: () => void): void {
  let buf = "";
  socket.setEncoding("utf8");
  socket.on("data", (chunk: string) => {
    buf += chunk;
    let nl: number;
    while ((nl = buf.indexOf("\n")) >= 0) {
      const line = buf.slice(0, nl);
      buf = buf.slice(nl + 1);
      if (!line.trim()) continue;
      try {
        onMessage(JSON.parse(line));
      } catch {
        onBad();
      }
    }
    // A single request is small; refuse to buffer without bound.
    if (buf.length > 64 * 1024 * 1024) onBad();
  });
}

export function sendLine(socket: Socket, msg: unknown): void {
  socket.write(JSON.stringify(msg) + "\n");
}
