// Readings of a process tree from /proc: CPU time, context switches (wake-ups) of every thread,
// and proportional memory. Shared by the idle, start-up and memory benchmarks.
import { readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { descendantsOf } from "../../../tests/e2e/lib/webdriver.mjs";

const TICKS_PER_SECOND = 100;

function read(path) {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

/** CPU seconds (user + system) in a process's or a thread's stat line; 0 for none. */
function statCpuSeconds(stat) {
  if (!stat) return 0;
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
}

/** CPU seconds (user + system, all threads) of one process. */
const cpuSeconds = (pid) => statCpuSeconds(read(`/proc/${pid}/stat`));

/** A process's name, or its id once it has ended. */
export const processName = (pid) => read(`/proc/${pid}/comm`).trim() || String(pid);

/** CPU seconds of each live thread of one process, summed by thread name. */
export function threadCpu(pid) {
  const out = new Map();
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const tid of tasks) {
    const name = read(`/proc/${pid}/task/${tid}/comm`).trim();
    if (name) out.set(name, (out.get(name) ?? 0) + statCpuSeconds(read(`/proc/${pid}/task/${tid}/stat`)));
  }
  return out;
}

/** Context switches of each live thread of one process, by thread id. */
function switches(pid, into) {
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return;
  }
  for (const tid of tasks) {
    const status = read(`/proc/${pid}/task/${tid}/status`);
    if (!status) continue;
    into.set(
      // The main thread apart from unnamed threads, which take the process's name.
      `${read(`/proc/${pid}/comm`).trim()}/${String(pid) === tid ? "main" : read(`/proc/${pid}/task/${tid}/comm`).trim()}/${tid}`,
      Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0) +
        Number(/^nonvoluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0),
    );
  }
}

/** Proportional set size in KiB: shared pages split between the processes that map them. */
function pssKiB(pid) {
  return Number(/^Pss:\s+(\d+)/m.exec(read(`/proc/${pid}/smaps_rollup`))?.[1] ?? 0);
}

/** Private (unshared) memory in KiB. */
function privateKiB(pid) {
  const rollup = read(`/proc/${pid}/smaps_rollup`);
  return Number(/^Private_Clean:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) + Number(/^Private_Dirty:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
}

export const treeOf = (pid) => [pid, ...descendantsOf(pid)];

/** A reading of the whole tree under `pid`: CPU per process, context switches per thread. */
export function sample(pid) {
  const pids = treeOf(pid);
  const cpu = new Map(pids.map((p) => [p, cpuSeconds(p)]));
  const threads = new Map();
  for (const p of pids) switches(p, threads);
  return { at: performance.now(), cpu, threads };
}

/**
 * CPU seconds and wake-ups between two readings. A process or thread that started in between
 * counts from zero; one that ended in between is missed (short-lived helpers are rare at rest).
 */
export function between(a, b) {
  let cpu = 0;
  let wakeups = 0;
  for (const [pid, end] of b.cpu) cpu += end - (a.cpu.get(pid) ?? 0);
  const byThread = new Map();
  for (const [key, end] of b.threads) {
    const n = end - (a.threads.get(key) ?? 0);
    wakeups += n;
    const name = key.slice(0, key.lastIndexOf("/"));
    byThread.set(name, (byThread.get(name) ?? 0) + n);
  }
  const busiest = [...byThread].sort((x, y) => y[1] - x[1]).slice(0, 8);
  return { seconds: (b.at - a.at) / 1000, cpu, wakeups, busiest, all: byThread };
}

/**
 * `between` over the next `seconds`, with the threads read every `stepMs` meanwhile: a thread
 * that ends within the window still counts what it did until its last reading. Many do: the
 * engine's marker threads end a few seconds after a collection, an HTTP transfer's thread with
 * its transfer. Reading only the window's two ends misses all of those.
 */
export async function watch(pid, seconds, stepMs = 250) {
  const first = sample(pid);
  const end = first.at + seconds * 1000;
  const byThread = new Map();
  let wakeups = 0;
  let previous = first;
  while (performance.now() < end) {
    await sleep(Math.max(0, Math.min(stepMs, end - performance.now())));
    const current = sample(pid);
    for (const [key, count] of current.threads) {
      const n = count - (previous.threads.get(key) ?? 0);
      wakeups += n;
      const name = key.slice(0, key.lastIndexOf("/"));
      byThread.set(name, (byThread.get(name) ?? 0) + n);
    }
    previous = current;
  }
  const busiest = [...byThread].sort((x, y) => y[1] - x[1]).slice(0, 8);
  return { seconds: (previous.at - first.at) / 1000, cpu: between(first, previous).cpu, wakeups, busiest, all: byThread };
}

/** Memory of the tree in MiB: PSS summed, and each process's private memory by its name. */
export function memory(pid) {
  const pids = treeOf(pid);
  const processes = pids.map((p) => ({
    name: read(`/proc/${p}/comm`).trim(),
    pss_mib: pssKiB(p) / 1024,
    private_mib: privateKiB(p) / 1024,
  }));
  return { pss_mib: processes.reduce((n, p) => n + p.pss_mib, 0), processes };
}

/** The load of the machine while a bench ran, to report how busy it was. */
export function machineLoad() {
  const [one, five] = read("/proc/loadavg").split(" ").map(Number);
  return { load_1m: one, load_5m: five };
}
