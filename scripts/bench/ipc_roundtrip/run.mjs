// Runs both programs in turn, several times, and prints the medians and the ratios.
//   node run.mjs <bin dir> [runs]
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import os from "node:os";

const [binDir, runsText = "5"] = process.argv.slice(2);
const runs = Number(runsText);
const programs = { ulmio: join(binDir, "bench_ipc_ulmio"), bare: join(binDir, "bench_ipc_bare") };
const home = join(binDir, "..", "bench-home");
mkdirSync(home, { recursive: true });

function once(path) {
  return new Promise((resolve, reject) => {
    const t0 = BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e6));
    const child = spawn(path, [], {
      env: { ...process.env, BENCH_T0: String(t0), XDG_DATA_HOME: home, HOME: home },
      stdio: ["ignore", "pipe", "inherit"],
    });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), 120000);
    child.on("exit", () => {
      clearTimeout(timer);
      const line = out.split("\n").find((l) => l.startsWith("{"));
      line ? resolve(JSON.parse(line)) : reject(new Error(`${path}: no result\n${out}`));
    });
  });
}

// With BENCH_SERVICE=1 (run.sh sets it for the test build) the development service runs, so that
// the app's page gets to its sign-in form as a user sees it; without it the page ends on its
// "Failed to initialize" screen, which draws nothing after it is up.
let service = null;
if (process.env.BENCH_SERVICE) {
  const { startDevService } = await import("../../../tests/e2e/lib/devservice.mjs");
  const ownHome = process.env.HOME;
  process.env.HOME = home;  // the service keeps its data beside the programs' home folder
  service = await startDevService({ name: "devservice-ipc-bench" });
  process.env.HOME = ownHome;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { ulmio: [], bare: [] };
for (let i = 0; i < runs; i++) {
  for (const name of ["bare", "ulmio"]) results[name].push(await once(programs[name]));
}
if (service) await service.release();
const summary = {};
for (const name of ["ulmio", "bare"]) {
  summary[name] = {
    roundtrip_median_ms: median(results[name].map((r) => r.median_ms)),
    roundtrip_p90_ms: median(results[name].map((r) => r.p90_ms)),
    cold_start_ms: median(results[name].map((r) => r.cold_start_ms)),
  };
}
// Blocks of 200 calls measured in the page: the app's plugin command and its ping, the bare
// window's ping. Per run, then the median over the runs.
const blocks = (name, pick) => median(results[name].map(pick));
summary.ulmio.version_block_ms = blocks("ulmio", (r) => r.block_ms["plugin:app|version"]);
summary.ulmio.ping_block_ms = blocks("ulmio", (r) => r.block_ms.bench_ping);
summary.bare.ping_block_ms = blocks("bare", (r) => r.page.block_ms.bench_ping);
summary.ratio = {
  roundtrip: summary.ulmio.roundtrip_median_ms / summary.bare.roundtrip_median_ms,
  version_to_bare_ping: summary.ulmio.version_block_ms / summary.bare.ping_block_ms,
  ping_to_bare_ping: summary.ulmio.ping_block_ms / summary.bare.ping_block_ms,
  cold_start: summary.ulmio.cold_start_ms / summary.bare.cold_start_ms,
};
// Each run's own ratio too, since the runs alternate and the load moves between them.
summary.ratio.version_to_bare_ping_per_run = results.ulmio.map((r, i) =>
  Number((r.block_ms["plugin:app|version"] / results.bare[i].page.block_ms.bench_ping).toFixed(3)));
summary.rendering = process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ? "cpu (as the tests)" : "WebKit's default";
summary.page = service ? "sign-in form (development service running)" : "no service: the page's failure screen";
summary.load_average = os.loadavg().map((x) => Number(x.toFixed(1)));
summary.targets = { roundtrip: 1.2, version_to_bare_ping: 1.1, cold_start: 1.3 };
console.log(JSON.stringify(summary, null, 2));
