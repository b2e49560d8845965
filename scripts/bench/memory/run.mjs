// Memory of the signed-in app over many navigations: the routes are visited round and round
// as the navigation bar's links do (no reload), and after every 100 navigations the web
// process's private memory and the whole app's PSS are read. Target: it levels off (the last
// third of the run grows by less than 5 % of the first third's growth).
//   node run.mjs   (environment as the e2e tests have it; see run.sh)
// BENCH_NAVIGATIONS (default 600), BENCH_NAV_PAUSE_MS (default 300: rest on each route);
// BENCH_MINUTES instead runs batches of 100 until that time is up (a soak). Each reading is
// printed as it is taken, so a long run shows its trend while it goes.
// JSC_logGC=1 (passed on to the web process) makes JavaScriptCore log every collection; each
// reading then also shows the JavaScript heap: its size when the last collection started, what
// the last collection kept, and what the last full collection kept.
// BENCH_GC_LOG=FILE (with JSC_logGC=1) saves the collector's lines there, a "# N navigations"
// line at each reading, and a table per reading of the collections since the one before.
// BENCH_PROBE=1: each reading also shows what the page holds that WebKit may keep: performance
// entries, document animations, the page's fetches since the reading before, by IPC command
// or host (counted by a wrapper round window.fetch that the bench installs), and the browser
// animations started since then (Element.animate calls, by route and element).
// BENCH_SMAPS=1: each reading also shows the web process's mappings and where its private memory
// lies (anonymous regions under 1 MiB, larger ones, file-backed), and the run ends with the
// figures also on its anonymous memory alone.
import { readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { withApp, withDevService } from "../lib/app-run.mjs";
import { machineLoad, memory, treeOf } from "../idle/procs.mjs";

const MINUTES = Number(process.env.BENCH_MINUTES ?? 0);
const NAVIGATIONS = MINUTES > 0 ? Infinity : Number(process.env.BENCH_NAVIGATIONS ?? 600);
const PAUSE_MS = Number(process.env.BENCH_NAV_PAUSE_MS ?? 300);
const ROUTES = process.env.BENCH_ROUTES
  ? process.env.BENCH_ROUTES.split(",")
  : ["/", "/notes", "/tasks", "/health", "/finances", "/mind", "/research", "/image", "/settings", "/agent"];

// The page moves itself through a batch of navigations, as the navigation bar's links do (no
// reload), each after the previous route has drawn and rested; one WebDriver call per batch, so
// that the driver's own bookkeeping stays out of the figures.
// BENCH_HISTORY=replace moves by replacing the history entry instead of adding one (so the
// session history stays one entry long), to tell what the entries keep from what the pages keep.
const NAVIGATE_BATCH = `const [routes, first, count, pauseMs, replace] = arguments;
  const done = arguments[arguments.length - 1];
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  (async () => {
    for (let i = first; i < first + count; i++) {
      const idx = (history.state && typeof history.state.idx === "number" ? history.state.idx : 0) + 1;
      history[replace ? "replaceState" : "pushState"]({ usr: null, key: "bench" + (replace ? i : idx), idx: replace ? idx - 1 : idx }, "", routes[i % routes.length]);
      dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
      await frame();
      await frame();
      await new Promise((r) => setTimeout(r, pauseMs));
    }
    done(location.pathname);
  })();`;
const PROBE = Boolean(process.env.BENCH_PROBE);
const PROBE_INSTALL = `if (!window.__benchFetches) {
    window.__benchFetches = {};
    const original = window.fetch;
    window.fetch = function (input, init) {
      const url = String(input instanceof Request ? input.url : input);
      const key = url.startsWith("ipc:") ? decodeURIComponent(url.replace(/^ipc:\\/\\/[^/]*\\//, "")) : url.replace(/^(\\w+:\\/\\/[^/]*).*$/, "$1");
      window.__benchFetches[key] = (window.__benchFetches[key] || 0) + 1;
      return original.apply(this, arguments);
    };
    // Browser (Web Animations) animations started since the reading before, by the route shown.
    window.__benchAnimates = {};
    const animate = Element.prototype.animate;
    Element.prototype.animate = function () {
      const key = location.pathname + " " + (this.getAttribute("data-slot") || this.tagName.toLowerCase());
      window.__benchAnimates[key] = (window.__benchAnimates[key] || 0) + 1;
      return animate.apply(this, arguments);
    };
  }`;
const PROBE_READ = `const fetches = window.__benchFetches || {};
  window.__benchFetches = {};
  const animates = window.__benchAnimates || {};
  window.__benchAnimates = {};
  const types = {};
  for (const e of performance.getEntries()) types[e.entryType] = (types[e.entryType] || 0) + 1;
  const anims = {};
  for (const a of document.getAnimations()) { const k = a.constructor.name + (a.effect && a.effect.target && a.effect.target.isConnected ? "" : ":detached") + ":" + a.playState; anims[k] = (anims[k] || 0) + 1; }
  return JSON.stringify({ history: history.length, entries: types, animations: anims, nodes: document.getElementsByTagName("*").length, fetches, animates });`;
const navigate = (session, first, count) =>
  session.cmd("POST", "/execute/async", {
    script: NAVIGATE_BATCH,
    args: [ROUTES, first, count, PAUSE_MS, process.env.BENCH_HISTORY === "replace"],
  });

const GC_LOG = Boolean(process.env.JSC_logGC);
const GC_LOG_FILE = process.env.BENCH_GC_LOG;
const gcMarks = [];
const SMAPS = Boolean(process.env.BENCH_SMAPS);
const HEADER = `navigations  private MiB: web process  app  network   all PSS MiB  load  minutes${GC_LOG ? "   JS heap MiB: at GC  kept  kept by full GC" : ""}${SMAPS ? "   web mappings  anon MiB: <1 MiB  larger  file MiB" : ""}`;
const started = performance.now();
const row = (r) =>
  `${String(r.navigations).padStart(11)} ${r.web_private_mib.toFixed(1).padStart(24)} ${r.app_private_mib.toFixed(1).padStart(4)} ${r.network_private_mib.toFixed(1).padStart(8)} ${r.pss_mib.toFixed(1).padStart(13)} ${r.load.toFixed(1).padStart(5)} ${r.minutes.toFixed(1).padStart(8)}${r.heap ? ` ${r.heap.map((v, i) => (v === undefined ? "-" : (v / 1024).toFixed(1)).padStart([21, 5, 16][i])).join(" ")}` : ""}${r.smaps ? ` ${String(r.smaps.mappings).padStart(16)} ${(r.smaps.small / 1024).toFixed(1).padStart(15)} ${(r.smaps.large / 1024).toFixed(1).padStart(7)} ${(r.smaps.file / 1024).toFixed(1).padStart(9)}` : ""}`;

// The collector's log lines ("[GC<vm>: START M 12345kb => FullCollection, …" and
// "… => 6789kb, p=… END]"), read from the driver's output, which carries the app's.
function jsHeap(log) {
  let start,
    kept,
    keptByFull,
    full = false;
  for (const m of log.matchAll(/START \w (\d+)kb => (\w+)|=> (\d+)kb, p=[^\n]*END\]/g)) {
    if (m[1]) {
      start = Number(m[1]);
      full = m[2] === "FullCollection";
    } else {
      kept = Number(m[3]);
      if (full) keptByFull = kept;
    }
  }
  return [start, kept, keptByFull];
}

// Where the web process's private memory lies: how many mappings it has, and its private
// anonymous memory in regions under 1 MiB, in larger ones, and the private file-backed rest.
function smapsOf(pid) {
  const read = (path) => {
    try {
      return readFileSync(path, "utf8");
    } catch {
      return "";
    }
  };
  const web = treeOf(pid).find((p) => /WebProces/.test(read(`/proc/${p}/comm`)));
  const text = web ? read(`/proc/${web}/smaps`) : "";
  if (!text) return undefined;
  const out = { mappings: 0, small: 0, large: 0, largeRss: 0, file: 0 };
  for (const region of text.split(/\n(?=[0-9a-f]+-[0-9a-f]+ )/)) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ (\d+)\s*(.*)$/m.exec(region);
    if (!head) continue;
    out.mappings++;
    const priv = Number(/^Private_Dirty:\s+(\d+)/m.exec(region)?.[1] ?? 0) + Number(/^Private_Clean:\s+(\d+)/m.exec(region)?.[1] ?? 0);
    const size = (parseInt(head[2], 16) - parseInt(head[1], 16)) / 1024;
    const anonymous = head[3] === "0" && !head[4].startsWith("/");
    if (!anonymous) out.file += priv;
    else if (size < 1024) out.small += priv;
    else {
      out.large += priv;
      out.largeRss += Number(/^Rss:\s+(\d+)/m.exec(region)?.[1] ?? 0);
    }
  }
  return out;
}

// What drove the collections between two readings. JavaScriptCore logs the size at the start
// of each collection and what it kept ("=> 12345kb"), the bytes of cells it visited ("v=…kb";
// in a full collection what it kept minus that is extra memory such as canvas buffers), and, when
// a collection is started because a cycle allocated its allowance, how much of that was small
// allocations (cells) and how much in pieces of 64 KiB or more (mostly extra memory).
function gcSummary(segment, keptBefore) {
  const out = { collections: 0, full: 0, onLimit: 0, cells: 0, large: 0, allocated: 0, fullKept: [], keptAfter: keptBefore };
  for (const m of segment.matchAll(
    /START \w (\d+)kb => (\w+)Collection|=> (\d+)kb, p=|normal bytes: (\d+) oversized bytes: (\d+)|v=(\d+)kb/g,
  )) {
    if (m[1]) {
      out.collections++;
      if (m[2] === "Full") out.full++;
      if (out.keptAfter !== undefined) out.allocated += Number(m[1]) - out.keptAfter;
      out.inFull = m[2] === "Full";
      out.visited = 0;
    } else if (m[3]) {
      out.keptAfter = Number(m[3]);
      if (out.inFull) out.fullKept.push([out.visited, out.keptAfter - out.visited]);
    } else if (m[4]) {
      out.onLimit++;
      out.cells += Number(m[4]) / 1024;
      out.large += Number(m[5]) / 1024;
    } else if (m[6]) out.visited = Number(m[6]);
  }
  return out;
}

function saveGcLog(file, output) {
  let text = "";
  let from = 0;
  let kept;
  const mib = (kb) => (kb / 1024).toFixed(1);
  for (const [at, navigations] of gcMarks) {
    const segment = output.slice(from, at);
    text += segment
      .split("\n")
      .filter((l) => l.includes("GC"))
      .join("\n");
    const g = gcSummary(segment, kept);
    kept = g.keptAfter;
    text += `\n# ${navigations} navigations: ${g.collections} collections (${g.full} full), about ${mib(g.allocated)} MiB allocated;`;
    text += ` ${g.onLimit} on the allowance: cells ${mib(g.cells)} MiB, large ${mib(g.large)} MiB;`;
    text += ` full collections kept cells+extra MiB: ${g.fullKept.map(([c, e]) => `${mib(c)}+${mib(e)}`).join(" ") || "-"}\n`;
    from = at;
  }
  writeFileSync(file, text);
}

function reading(pid, navigations, log) {
  const m = memory(pid);
  // Process names are cut to 15 characters ("WebKitWebProces").
  const privateOf = (re) => m.processes.filter((p) => re.test(p.name)).reduce((n, p) => n + p.private_mib, 0);
  return {
    navigations,
    pss_mib: m.pss_mib,
    web_private_mib: privateOf(/WebProces/),
    app_private_mib: privateOf(/^ulmio-app/),
    network_private_mib: privateOf(/NetworkPr/),
    load: machineLoad().load_1m,
    minutes: (performance.now() - started) / 60000,
    heap: GC_LOG ? jsHeap(log) : undefined,
    smaps: SMAPS ? smapsOf(pid) : undefined,
  };
}

// BENCH_REST_MINUTES=N: after the navigations the app is left alone for N minutes, and every
// 15 s the web process's private memory, its larger anonymous regions (private and resident)
// and its CPU seconds so far are read: whether WebKit gives back what the run left. (A page cannot force a collection:
// WebKit does not give pages the engine's $vm, whatever JSC_useDollarVM says.)
const REST_MINUTES = Number(process.env.BENCH_REST_MINUTES ?? 0);
// CPU seconds (user + system) the web process has used since it started.
function webCpuSeconds(pid) {
  for (const p of treeOf(pid)) {
    try {
      if (!/WebProces/.test(readFileSync(`/proc/${p}/comm`, "utf8"))) continue;
      const fields = readFileSync(`/proc/${p}/stat`, "utf8")
        .replace(/^.*\) /, "")
        .split(" ");
      return (Number(fields[11]) + Number(fields[12])) / 100;
    } catch {
      // gone between the listing and the read
    }
  }
  return NaN;
}
async function rest(pid, driver) {
  const restStart = performance.now();
  const line = () => {
    const m = memory(pid);
    const web = m.processes.filter((p) => /WebProces/.test(p.name)).reduce((n, p) => n + p.private_mib, 0);
    const s = smapsOf(pid);
    const heap = GC_LOG ? jsHeap(driver.output) : undefined;
    console.log(
      `rest ${((performance.now() - restStart) / 60000).toFixed(2).padStart(5)} min  web private ${web.toFixed(1).padStart(6)} MiB` +
        (s
          ? `  larger anon private ${(s.large / 1024).toFixed(1).padStart(6)} resident ${(s.largeRss / 1024).toFixed(1).padStart(6)}  <1 MiB ${(s.small / 1024).toFixed(1)}`
          : "") +
        (heap ? `  JS heap at GC ${heap.map((v) => (v === undefined ? "-" : (v / 1024).toFixed(1))).join(" / ")}` : "") +
        `  web CPU ${webCpuSeconds(pid).toFixed(1)} s  load ${machineLoad().load_1m.toFixed(1)}`,
    );
  };
  while (performance.now() - restStart < REST_MINUTES * 60000) {
    line();
    await sleep(15000);
  }
  line();
}

const readings = [];
await withDevService("bench-memory-devservice", async (service) => {
  const account = { email: "memory@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  await withApp(
    async ({ driver, session, pid }) => {
      try {
        // One round loads every route's code before the first reading.
        await navigate(session, 0, ROUTES.length);
        await sleep(3000);
        console.log(`routes: ${ROUTES.join(" ")}; ${PAUSE_MS} ms on each`);
        console.log(HEADER);
        if (PROBE) await session.cmd("POST", "/execute/sync", { script: PROBE_INSTALL, args: [] });
        const take = async (navigations) => {
          readings.push(reading(pid, navigations, driver.output));
          if (PROBE)
            console.log(`probe ${navigations}: ${(await session.cmd("POST", "/execute/sync", { script: PROBE_READ, args: [] })) ?? "?"}`);
          gcMarks.push([driver.output.length, navigations]);
          console.log(row(readings.at(-1)));
        };
        await take(0);
        for (let done = 0; done < NAVIGATIONS; done += 100) {
          if (MINUTES > 0 && performance.now() - started > MINUTES * 60000) break;
          await navigate(session, done, Math.min(100, NAVIGATIONS - done));
          await take(Math.min(done + 100, NAVIGATIONS));
        }
        if (REST_MINUTES > 0) await rest(pid, driver);
      } finally {
        if (GC_LOG && GC_LOG_FILE) saveGcLog(GC_LOG_FILE, driver.output);
      }
    },
    { account },
  );
});
const third = Math.max(1, Math.floor((readings.length - 1) / 3));
// Single readings swing by tens of MiB with when the collector last ran, so the same comparison is
// also made on a straight line fitted through each third's readings (least squares).
function printGrowth(label, valueOf) {
  const growth = (a, b) => valueOf(readings[b]) - valueOf(readings[a]);
  const first = growth(0, third);
  const last = growth(readings.length - 1 - third, readings.length - 1);
  console.log(
    `${label} growth: first third ${first.toFixed(1)} MiB, last third ${last.toFixed(1)} MiB (${first > 0 ? ((100 * last) / first).toFixed(0) : "-"} %; target < 5 %)`,
  );
  if (third < 2) return;
  const fitted = (from, to) => {
    const points = readings.slice(from, to + 1);
    const mean = (f) => points.reduce((n, r) => n + f(r), 0) / points.length;
    const x = mean((r) => r.navigations);
    const y = mean(valueOf);
    const slope = mean((r) => (r.navigations - x) * (valueOf(r) - y)) / mean((r) => (r.navigations - x) ** 2);
    return slope * (points.at(-1).navigations - points[0].navigations);
  };
  const firstFit = fitted(0, third);
  const lastFit = fitted(readings.length - 1 - third, readings.length - 1);
  console.log(
    `  fitted through each third's readings: first third ${firstFit.toFixed(1)} MiB, last third ${lastFit.toFixed(1)} MiB (${firstFit > 0 ? ((100 * lastFit) / firstFit).toFixed(0) : "-"} %)`,
  );
}
printGrowth("web process", (r) => r.web_private_mib);
// A library's pages count as private while no other process maps them, and become shared when
// one does: on a machine running other programs the file-backed part jumps by tens of MiB with
// them. The anonymous part is what the process itself holds.
if (readings.every((r) => r.smaps)) printGrowth("web process, anonymous only", (r) => (r.smaps.small + r.smaps.large) / 1024);
