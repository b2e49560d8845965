// Idle cost of the signed-in app on each route, beside a bare WebKitGTK window (MiniBrowser on a
// static page) under the same X server and rendering settings: CPU seconds and wake-ups (context
// switches of every thread of every process) over a window of rest, after the page has settled.
//   node run.mjs   (environment as the e2e tests have it; see run.sh)
// BENCH_IDLE_SECONDS (default 60) is the measured window, BENCH_SETTLE_SECONDS (default 20) the
// rest before it, BENCH_WINDOWS (default 1) how many windows in a row on each route (the median
// is shown, and the range), BENCH_ROUTES a comma-separated subset of the routes. "/agent" shows
// a conversation of 200 messages at its end, as a user who left it open.
// BENCH_DETAIL=1 adds, per route, the busiest threads and what the page scheduled in the window
// (animation frames, timeouts and intervals asked for, with where from; CSS animations running).
// JSC_logGC=1 (passed on to the web process) adds the collections that fell in each window.
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { withApp, withDevService } from "../lib/app-run.mjs";
import { seedTripConversation } from "../lib/conversation.mjs";
import { click, find } from "../../../tests/e2e/lib/page.mjs";
import { waitFor } from "../../../tests/e2e/lib/webdriver.mjs";
import { machineLoad, memory, watch } from "./procs.mjs";

const WINDOW_S = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const SETTLE_S = Number(process.env.BENCH_SETTLE_SECONDS ?? 20);
const WINDOWS = Math.max(1, Number(process.env.BENCH_WINDOWS ?? 1));
const DETAIL = Boolean(process.env.BENCH_DETAIL);
const GC_LOG = Boolean(process.env.JSC_logGC);
const LONG_CONVERSATION = 200;
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const ALL_ROUTES = ["/", "/agent", "/notes", "/tasks", "/health", "/finances", "/mind", "/research", "/image", "/settings", "companion"];
const routes = process.env.BENCH_ROUTES ? process.env.BENCH_ROUTES.split(",") : ALL_ROUTES;

/** Collections the engine logged in `log` (JSC_logGC=1): full and eden counts, the longest pause. */
function collections(log) {
  let full = 0;
  let eden = 0;
  let pause = 0;
  for (const m of log.matchAll(/START \w \d+kb => (\w+)|p=([\d.]+)\s*ms[^\n]*END\]/g)) {
    if (m[1]) m[1] === "FullCollection" ? full++ : eden++;
    else pause = Math.max(pause, Number(m[2]));
  }
  return { full, eden, pause };
}

/** `WINDOWS` windows of rest on `pid` after the settle time; `log` reads the engine's output so far. */
async function idleOf(pid, { settleSeconds = SETTLE_S, log = () => "", count = WINDOWS } = {}) {
  await sleep(settleSeconds * 1000);
  const windows = [];
  for (let i = 0; i < count; i++) {
    const logAt = log().length;
    const d = await watch(pid, WINDOW_S);
    windows.push({
      cpu_s: d.cpu,
      wakeups_per_s: d.wakeups / d.seconds,
      seconds: d.seconds,
      busiest_threads: d.busiest,
      gc: collections(log().slice(logAt)),
    });
  }
  const median = (key) => [...windows].sort((x, y) => x[key] - y[key])[Math.floor((windows.length - 1) / 2)][key];
  const { pss_mib, processes } = memory(pid);
  return { cpu_s: median("cpu_s"), wakeups_per_s: median("wakeups_per_s"), pss_mib, processes, windows };
}

// Counts what the page asks to be woken for, from now on, with where each call came from: a
// loop that runs at rest re-arms itself, so it shows up here even if it started earlier. Read
// back from the end of the settle time.
const WATCH_SCHEDULING = `if (!window.__idleWatch) {
    const calls = (window.__idleWatch = []);
    for (const name of ["requestAnimationFrame", "setTimeout", "setInterval"]) {
      const original = window[name];
      window[name] = function (...args) {
        calls.push([performance.now(), name, (new Error().stack ?? "").split("\\n").slice(1, 3).join(" < ")]);
        if (calls.length > 4000) calls.splice(0, 2000);
        return original.apply(this, args);
      };
    }
  }
  return performance.now();`;
const SCHEDULED_SINCE = `const [since] = arguments;
  const byWhere = new Map();
  for (const [at, name, where] of window.__idleWatch ?? []) {
    if (at < since) continue;
    const key = name + " " + where;
    byWhere.set(key, (byWhere.get(key) ?? 0) + 1);
  }
  const animations = document.getAnimations().filter((a) => a.playState === "running").map((a) => {
    const t = a.effect && a.effect.target;
    return (a.animationName ?? a.transitionProperty ?? "animation") + " on " + (t ? t.tagName.toLowerCase() + (t.dataset && t.dataset.slot ? "[" + t.dataset.slot + "]" : "") : "?");
  });
  return { scheduled: [...byWhere].sort((x, y) => y[1] - x[1]).slice(0, 6), animations };`;

async function bareWindow() {
  const dir = mkdtempSync(join(tmpdir(), "bench-idle-"));
  const page = join(dir, "index.html");
  writeFileSync(
    page,
    "<!doctype html><title>Bare</title><body style='font:16px sans-serif'><h1>A static page</h1><p>Nothing moves here.</p></body>",
  );
  const proc = spawn(MINIBROWSER, [`file://${page}`], { stdio: "ignore" });
  try {
    return await idleOf(proc.pid, { count: 1 });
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

const AGENT = "[data-slot=agent-layer]";
const present = (session, selector) => session.execute("return !!document.querySelector(arguments[0])", [selector]);

/** Opens the conversation from the list, as a user does, and waits until its newest message shows. */
async function openConversation(session, id) {
  const row = `[data-slot=conversation-sidebar] li[data-conversation-id="${id}"] button`;
  if (!(await present(session, row))) await click(session, `${AGENT} button[aria-label="Open conversations"]`);
  await click(session, row);
  await waitFor(
    async () =>
      (await session.execute("return document.querySelector(arguments[0])?.innerText ?? ''", [AGENT])).includes(
        `Answer ${LONG_CONVERSATION - 1}.`,
      ),
    "the long conversation",
    60000,
  );
  // A list shown as a sheet over the page closes when the conversation is chosen.
  await waitFor(async () => !(await present(session, "[data-slot=sheet-content]")), "the conversation list to close", 30000);
}

const fmt = (x, d = 2) => x.toFixed(d);
const load = [machineLoad()];
const bare = [await bareWindow()];
const results = [];

await withDevService("bench-idle-devservice", async (service) => {
  const account = { email: "idle@ulmio.test", password: "bench-password-1" };
  const user = await service.createUser(account);
  const conversationId = await seedTripConversation(service, user.id, LONG_CONVERSATION);
  await withApp(
    async ({ driver, session, pid }) => {
      for (const route of routes) {
        if (route === "companion") {
          await session.execute(NAVIGATE, ["/"]);
          const answer = await session.invoke("set_companion_enabled", { enabled: true });
          if (!answer.ok) throw new Error(`set_companion_enabled: ${JSON.stringify(answer.value)}`);
        } else {
          await session.execute(NAVIGATE, [route]);
          if (route === "/") await find(session, '[data-slot="dot-grid-background"]', "the home page");
          if (route === "/agent") await openConversation(session, conversationId);
        }
        const since = DETAIL ? await session.execute(WATCH_SCHEDULING) : 0;
        load.push(machineLoad());
        const result = { route, ...(await idleOf(pid, { log: () => driver.output })) };
        if (DETAIL) result.page = await session.execute(SCHEDULED_SINCE, [since + SETTLE_S * 1000]);
        results.push(result);
      }
    },
    { account },
  );
  // Home once more in a run of the app that no driver controls: the signed-in user restarts it.
  if (!process.env.BENCH_ROUTES || routes.includes("/")) {
    const app = spawn(process.env.ULMIO_APP, [], { stdio: "ignore" });
    try {
      load.push(machineLoad());
      results.push({ route: "/ (no driver)", ...(await idleOf(app.pid, { settleSeconds: SETTLE_S + 10 })) });
    } finally {
      app.kill("SIGTERM");
      await new Promise((resolve) => (app.exitCode === null ? app.once("exit", resolve) : resolve()));
    }
  }
});
bare.push(await bareWindow());
load.push(machineLoad());

const bareCpu = (bare[0].cpu_s + bare[1].cpu_s) / 2;
const bareWake = (bare[0].wakeups_per_s + bare[1].wakeups_per_s) / 2;
const barePss = (bare[0].pss_mib + bare[1].pss_mib) / 2;
const rendering = process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ? "CPU rendering" : "WebKit's default rendering";
const markers = process.env.JSC_numberOfGCMarkers ? `, JSC_numberOfGCMarkers=${process.env.JSC_numberOfGCMarkers}` : "";
const range = (r, key, d) =>
  r.windows.length > 1
    ? ` (${fmt(Math.min(...r.windows.map((w) => w[key])), d)}–${fmt(Math.max(...r.windows.map((w) => w[key])), d)})`
    : "";
console.log(
  `Idle over ${WINDOWS} × ${WINDOW_S} s after ${SETTLE_S} s of rest (${rendering}${markers}); ${cpus().length} cores; machine load ${load.map((l) => l.load_1m.toFixed(1)).join(" → ")}`,
);
console.log(`targets: CPU at most 2× the bare window, at most 5 wake-ups/s; medians of the windows, range in brackets`);
console.log(
  `${"route".padEnd(14)} ${"CPU s".padStart(6)} ${"×bare".padStart(7)} ${"wake-ups/s".padStart(11)} ${"PSS MiB".padStart(8)} ${"×bare".padStart(6)}${GC_LOG ? "  collections full/eden (longest pause)" : ""}`,
);
console.log(
  `${"bare window".padEnd(14)} ${fmt(bareCpu).padStart(6)} ${"1.0".padStart(7)} ${fmt(bareWake, 1).padStart(11)} ${fmt(barePss, 0).padStart(8)} ${"1.00".padStart(6)}   (CPU ${fmt(bare[0].cpu_s)} / ${fmt(bare[1].cpu_s)} s before / after)`,
);
let met = true;
for (const r of results) {
  const ratio = bareCpu > 0 ? r.cpu_s / bareCpu : Infinity;
  const ok = ratio <= 2 && r.wakeups_per_s <= 5;
  met &&= ok;
  const gc = GC_LOG
    ? `  ${r.windows.map((w) => `${w.gc.full}/${w.gc.eden}${w.gc.full + w.gc.eden ? ` (${fmt(w.gc.pause, 1)} ms)` : ""}`).join(" ")}`
    : "";
  console.log(
    `${r.route.padEnd(14)} ${fmt(r.cpu_s).padStart(6)} ${fmt(ratio, 1).padStart(7)} ${fmt(r.wakeups_per_s, 1).padStart(11)} ${fmt(r.pss_mib, 0).padStart(8)} ${fmt(r.pss_mib / barePss).padStart(6)}  ${ok ? "met" : "not met"}${gc}${range(r, "wakeups_per_s", 1)}`,
  );
  if (DETAIL) {
    const w = r.windows.at(-1);
    console.log(`               wake-ups by process/thread: ${w.busiest_threads.map(([n, c]) => `${n} ${c}`).join(", ")}`);
    if (r.page) {
      const scheduled = r.page.scheduled.map(([where, n]) => `${n}× ${where}`).join("; ") || "nothing";
      console.log(`               page scheduled: ${scheduled}; CSS animations running: ${r.page.animations.join(", ") || "none"}`);
    }
  }
}
console.log(`every route: ${met ? "met" : "not met"}`);
// Process names are cut to 15 characters ("WebKitWebProces"); the first process is the app's own.
const byProcess = (r) => {
  const of = (re) => r.processes.filter((p) => re.test(p.name)).reduce((n, p) => n + p.pss_mib, 0);
  return [r.processes[0]?.pss_mib ?? 0, of(/WebProces/), of(/NetworkPr/)];
};
console.log(`PSS MiB by process: ${"window".padStart(14)} ${"web".padStart(6)} ${"network".padStart(8)}`);
for (const r of [{ route: "bare window", ...bare[0] }, { route: "bare (after)", ...bare[1] }, ...results]) {
  const [ui, web, net] = byProcess(r);
  console.log(`${r.route.padEnd(19)} ${fmt(ui, 1).padStart(14)} ${fmt(web, 1).padStart(6)} ${fmt(net, 1).padStart(8)}`);
}
if (DETAIL)
  console.log(
    `bare window wake-ups by process/thread: ${bare[1].windows
      .at(-1)
      .busiest_threads.map(([n, c]) => `${n} ${c}`)
      .join(", ")}`,
  );
if (process.env.BENCH_JSON) console.log(JSON.stringify({ bare, results, load }, null, 2));
