// Bridge overhead per queued "fs:info" request: from the request being available on the queue
// to its result arriving at the service, minus the time of the native stat itself. Bundled and
// run by bench.mjs.
import { mkdirSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { stat } from "node:fs/promises";
import { homedir } from "node:os";
import { startQueueServer } from "../../../web/src/bridge/__tests__/desktop-queue-server";
import { setDesktopPort, type DesktopPort, type KeyValueStore } from "../../../web/src/bridge/desktop-port";
import { grantFolderAccess, persistFolderGrant, setAgentUser } from "../../../web/src/bridge/path-policy";
import { runDesktopMethod } from "../../../web/src/bridge/method-table";
import { runDesktopQueue } from "../../../web/src/bridge/poller";
import { createServiceClient } from "../../../web/src/shell/service/client";

const SAMPLES = Number(process.env.BRIDGE_BENCH_SAMPLES ?? 200);
const WARMUP = 20;

let statMs = 0;
let portCalls = 0;

async function statOf(path: string) {
  const started = performance.now();
  const s = await stat(path);
  statMs += performance.now() - started;
  return {
    isFile: s.isFile(),
    isDirectory: s.isDirectory(),
    isSymlink: false,
    size: s.size,
    mtime: s.mtime,
    atime: s.atime,
    birthtime: s.birthtime,
    mode: s.mode,
  };
}

function realDesktop(): DesktopPort {
  const data = new Map<string, unknown>();
  const store: KeyValueStore = {
    get: async <T>(key: string) => data.get(key) as T | undefined,
    set: async (key: string, value: unknown) => void data.set(key, value),
  };
  const unsupported = async () => {
    throw "not used by the benchmark";
  };
  const count =
    <A extends unknown[], R>(f: (...a: A) => Promise<R>) =>
    (...a: A) => {
      portCalls += 1;
      return f(...a);
    };
  return {
    command: count(async (command: string, args: Record<string, unknown>) => {
      const path = String(args.path);
      if (command === "canonicalize_agent_path" || command === "grant_folder_access" || command === "grant_file_access") {
        return realpathSync(path);
      }
      throw `unexpected command ${command}`;
    }) as DesktopPort["command"],
    stat: count(statOf),
    // As the shell's stat answers it when asked: the path it resolved comes with it.
    statWithPath: count(async (path: string) => ({ info: await statOf(path), path: realpathSync(path) })),
    readTextFile: unsupported,
    writeTextFile: unsupported,
    readDir: unsupported,
    folder: count(async () => homedir()),
    joinPath: async (dir, name) => `${dir}/${name}`,
    openPath: unsupported,
    openUrl: unsupported,
    readClipboard: unsupported,
    writeClipboard: unsupported,
    osInfo: unsupported,
    loadStore: count(async () => store),
  };
}

/**
 * The dispatcher alone, without the queue's HTTP: many "fs:info" runs back to back, the time of
 * the stat taken out, as a mean per request. Smaller and steadier than the queue figure, so a
 * change to the dispatch itself shows.
 */
async function measureDispatch(file: string): Promise<{ runs: number; dispatch_mean_us: number }> {
  const runs = Number(process.env.BRIDGE_DISPATCH_RUNS ?? 20_000);
  for (let i = 0; i < 1_000; i += 1) await runDesktopMethod("fs:info", { path: file });
  statMs = 0;
  const started = performance.now();
  for (let i = 0; i < runs; i += 1) await runDesktopMethod("fs:info", { path: file });
  const elapsed = performance.now() - started - statMs;
  return { runs, dispatch_mean_us: +((elapsed / runs) * 1000).toFixed(1) };
}

const quantile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

export async function measure(): Promise<void> {
  const folder = `${homedir()}/ulmio-bridge-bench-${process.pid}`;
  mkdirSync(folder, { recursive: true });
  writeFileSync(`${folder}/a.txt`, "hello");
  const server = await startQueueServer();
  const loop = new AbortController();
  try {
    setDesktopPort(realDesktop());
    setAgentUser("bench");
    const canonical = await grantFolderAccess(folder, true);
    await persistFolderGrant(canonical);
    const running = runDesktopQueue({
      client: createServiceClient({
        baseUrl: server.url,
        authHeaders: async () => ({ Authorization: "Bearer bench" }),
        desktopId: () => "bench-desktop-0001",
      }),
      signal: loop.signal,
    });
    const overheads: number[] = [];
    const totals: number[] = [];
    const calls: number[] = [];
    for (let i = 0; i < WARMUP + SAMPLES; i += 1) {
      statMs = 0;
      portCalls = 0;
      const request = server.queue.enqueue("fs:info", { path: `${canonical}/a.txt` }, "bench");
      const [posted] = await server.queue.postedFor(request.request_id, 30_000, new Promise(() => {}));
      if (!posted || posted.status !== 200) throw new Error(`request ${i} was not answered`);
      if (i < WARMUP) continue;
      totals.push(posted.sinceEnqueuedMs);
      overheads.push(posted.sinceEnqueuedMs - statMs);
      calls.push(portCalls);
    }
    loop.abort();
    await running;
    overheads.sort((a, b) => a - b);
    totals.sort((a, b) => a - b);
    const report = {
      samples: SAMPLES,
      overhead_p50_ms: +quantile(overheads, 0.5).toFixed(3),
      overhead_p95_ms: +quantile(overheads, 0.95).toFixed(3),
      total_p50_ms: +quantile(totals, 0.5).toFixed(3),
      total_p95_ms: +quantile(totals, 0.95).toFixed(3),
      desktop_calls_per_request: calls[0],
    };
    console.log(`BRIDGE_BENCH ${JSON.stringify(report)}`);
    console.log(`BRIDGE_DISPATCH ${JSON.stringify(await measureDispatch(`${canonical}/a.txt`))}`);
  } finally {
    loop.abort();
    await server.close();
    rmSync(folder, { recursive: true, force: true });
  }
}
