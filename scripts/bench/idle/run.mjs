// Idle cost of the signed-in app on each route, beside a bare WebKitGTK window (MiniBrowser on a
// static page) under the same X server and rendering settings: CPU seconds and wake-ups (context
// switches of every thread of every process) over a window of rest, after the page has settled.
//   node run.mjs   (environment as the e2e tests have it; see run.sh)
// BENCH_IDLE_SECONDS (default 60) is the measured window, BENCH_SETTLE_SECONDS (default 15) the
// rest before it, BENCH_ROUTES a comma-separated subset of the routes.
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { find, signInFirstTime } from "../../../tests/e2e/lib/page.mjs";
import { Driver, alive, appPidOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";
import { between, machineLoad, memory, sample } from "./procs.mjs";

const WINDOW_S = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const SETTLE_S = Number(process.env.BENCH_SETTLE_SECONDS ?? 15);
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const ALL_ROUTES = ["/", "/agent", "/notes", "/tasks", "/health", "/finances", "/mind", "/research", "/image", "/settings", "companion"];
const routes = process.env.BENCH_ROUTES ? process.env.BENCH_ROUTES.split(",") : ALL_ROUTES;

async function idleOf(pid, settleSeconds = SETTLE_S) {
  await sleep(settleSeconds * 1000);
  const a = sample(pid);
  await sleep(WINDOW_S * 1000);
  const b = sample(pid);
  const d = between(a, b);
  return { cpu_s: d.cpu, wakeups_per_s: d.wakeups / d.seconds, pss_mib: memory(pid).pss_mib, seconds: d.seconds, busiest_threads: d.busiest };
}

async function bareWindow() {
  const dir = mkdtempSync(join(tmpdir(), "bench-idle-"));
  const page = join(dir, "index.html");
  writeFileSync(page, "<!doctype html><title>Bare</title><body style='font:16px sans-serif'><h1>A static page</h1><p>Nothing moves here.</p></body>");
  const proc = spawn(MINIBROWSER, [`file://${page}`], { stdio: "ignore" });
  try {
    return await idleOf(proc.pid);
  } finally {
    proc.kill("SIGTERM");
    await new Promise((resolve) => (proc.exitCode === null ? proc.once("exit", resolve) : resolve()));
  }
}

/** Moves the router to `path` as a link inside the app does (no reload). */
const NAVIGATE = `const [path] = arguments;
  const idx = (history.state && typeof history.state.idx === "number" ? history.state.idx : 0) + 1;
  history.pushState({ usr: null, key: "bench" + idx, idx }, "", path);
  dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
  return location.pathname;`;

const fmt = (x, d = 2) => x.toFixed(d);
const load = [machineLoad()];
const bare = [await bareWindow()];
const results = [];

const service = await startDevService({ name: "bench-idle-devservice" });
try {
  const account = { email: "idle@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  const driver = await Driver.start();
  const session = await driver.newSession();
  const pid = appPidOf(driver);
  try {
    await signInFirstTime(session, account);
    for (const route of routes) {
      if (route === "companion") {
        await session.execute(NAVIGATE, ["/"]);
        const answer = await session.invoke("set_companion_enabled", { enabled: true });
        if (!answer.ok) throw new Error(`set_companion_enabled: ${JSON.stringify(answer.value)}`);
      } else {
        await session.execute(NAVIGATE, [route]);
        if (route === "/") await find(session, '[data-slot="dot-grid-background"]', "the home page");
      }
      load.push(machineLoad());
      results.push({ route, ...(await idleOf(pid)) });
    }
  } finally {
    await session.closeWindow().catch(() => {});
    await waitFor(() => !alive(pid), "the app to exit", 60000).catch(() => {});
    await session.end();
    await driver.stop();
  }
  // Home once more in a run of the app that no driver controls: the signed-in user restarts it.
  if (!process.env.BENCH_ROUTES || routes.includes("/")) {
    const app = spawn(process.env.ULMIO_APP, [], { stdio: "ignore" });
    try {
      load.push(machineLoad());
      results.push({ route: "/ (no driver)", ...(await idleOf(app.pid, SETTLE_S + 10)) });
    } finally {
      app.kill("SIGTERM");
      await new Promise((resolve) => (app.exitCode === null ? app.once("exit", resolve) : resolve()));
    }
  }
} finally {
  await service.release();
}
bare.push(await bareWindow());
load.push(machineLoad());

const bareCpu = (bare[0].cpu_s + bare[1].cpu_s) / 2;
const bareWake = (bare[0].wakeups_per_s + bare[1].wakeups_per_s) / 2;
const barePss = (bare[0].pss_mib + bare[1].pss_mib) / 2;
const rendering = process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ? "CPU rendering" : "WebKit's default rendering";
console.log(`Idle over ${WINDOW_S} s after ${SETTLE_S} s of rest (${rendering}); machine load ${load.map((l) => l.load_1m.toFixed(1)).join(" → ")}`);
console.log(`bare window: CPU ${fmt(bare[0].cpu_s)} / ${fmt(bare[1].cpu_s)} s, wake-ups ${fmt(bareWake, 1)}/s, PSS ${fmt(barePss, 0)} MiB`);
console.log("route        CPU s   ×bare   wake-ups/s  PSS MiB  ×bare");
for (const r of results) {
  const ratio = bareCpu > 0 ? r.cpu_s / bareCpu : Infinity;
  console.log(
    `${r.route.padEnd(12)} ${fmt(r.cpu_s).padStart(6)} ${fmt(ratio, 1).padStart(7)} ${fmt(r.wakeups_per_s, 1).padStart(11)} ${fmt(r.pss_mib, 0).padStart(8)} ${fmt(r.pss_mib / barePss).padStart(6)}`,
  );
  if (process.env.BENCH_DETAIL) console.log(`             wake-ups by process/thread: ${r.busiest_threads.map(([n, c]) => `${n} ${c}`).join(", ")}`);
}
if (process.env.BENCH_DETAIL) console.log(`bare window wake-ups by process/thread: ${bare[1].busiest_threads.map(([n, c]) => `${n} ${c}`).join(", ")}`);
if (process.env.BENCH_JSON) console.log(JSON.stringify({ bare, results, load }, null, 2));
