// Runs both programs in turn, several times, and prints the medians and the ratios.
//   node run.mjs <bin dir> [runs]
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";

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

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { ulmio: [], bare: [] };
for (let i = 0; i < runs; i++) {
  for (const name of ["bare", "ulmio"]) results[name].push(await once(programs[name]));
}
const summary = {};
for (const name of ["ulmio", "bare"]) {
  summary[name] = {
    roundtrip_median_ms: median(results[name].map((r) => r.median_ms)),
    roundtrip_p90_ms: median(results[name].map((r) => r.p90_ms)),
    cold_start_ms: median(results[name].map((r) => r.cold_start_ms)),
  };
}
summary.ratio = {
  roundtrip: summary.ulmio.roundtrip_median_ms / summary.bare.roundtrip_median_ms,
  cold_start: summary.ulmio.cold_start_ms / summary.bare.cold_start_ms,
};
summary.targets = { roundtrip: 1.2, cold_start: 1.3 };
console.log(JSON.stringify(summary, null, 2));
