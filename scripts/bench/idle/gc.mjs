// What the number of JavaScriptCore's marker threads (JSC_numberOfGCMarkers; the engine's own
// default is one per online CPU) costs and saves: each variant in a fresh run of the app, the
// variants alternating round by round so that the machine's load falls on all of them alike.
//  - busy: the agent page's conversation of 200 messages scrolled to its start and back, at a
//    wheel's pace (40 px a frame; at most 20 s each way), then BENCH_NAVIGATIONS visits of the routes as the navigation bar's links make them; frame
//    times (every animation frame's gap) and the collections' pauses from the engine's log;
//  - idle: the same page left open, wake-ups per second (context switches of every thread of the
//    app's processes) and collections in each window.
//   node gc.mjs   (environment as the e2e tests have it; see gc.sh)
// BENCH_MARKERS (default "8,2,1": empty is what the app sets, one), BENCH_ROUNDS (default 2),
// BENCH_IDLE_SECONDS (default 60), BENCH_WINDOWS (default 2), BENCH_SETTLE_SECONDS (default 15),
// BENCH_NAVIGATIONS (default 40; a few hundred bring full collections into the busy part).
import { mkdtempSync } from "node:fs";
import { cpus } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { click, signInFirstTime } from "../../../tests/e2e/lib/page.mjs";
import { Driver, alive, appPidOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";
import { between, machineLoad, sample, watch } from "./procs.mjs";

const MARKERS = (process.env.BENCH_MARKERS ?? "8,2,1").split(",");
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 2);
const WINDOW_S = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const WINDOWS = Number(process.env.BENCH_WINDOWS ?? 2);
const SETTLE_S = Number(process.env.BENCH_SETTLE_SECONDS ?? 15);
const NAVIGATIONS = Number(process.env.BENCH_NAVIGATIONS ?? 40);
const MESSAGES = 200;
const ROUTES = ["/", "/notes", "/tasks", "/health", "/finances", "/mind", "/research", "/image", "/settings", "/agent"];
const AGENT = "[data-slot=agent-layer]";

/** Every collection in `log`: its kind and its pause in ms ("… p=1.23ms …" in the END line). */
function collections(log) {
  const out = [];
  let kind = null;
  for (const m of log.matchAll(/START \w \d+kb => (\w+)|p=([\d.]+)\s*ms[^\n]*END\]/g)) {
    if (m[1]) kind = m[1];
    else if (kind) {
      out.push({ full: kind === "FullCollection", pause: Number(m[2]) });
      kind = null;
    }
  }
  return out;
}

// Records the gap between animation frames until stopped; the busy work runs meanwhile.
const FRAMES_START = `window.__frames = []; let last = performance.now();
  const tick = (at) => { window.__frames.push(at - last); last = at; if (!window.__framesStop) requestAnimationFrame(tick); };
  window.__framesStop = false; requestAnimationFrame(tick);`;
const FRAMES_STOP = `window.__framesStop = true; return window.__frames.slice(1);`;

const SCROLL = `const [step] = arguments; const done = arguments[arguments.length - 1];
  const log = document.querySelector('${AGENT} [role="log"]');
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  (async () => {
    // Each way until the end, or for 20 s on a machine too busy to get there.
    let until = performance.now() + 20000;
    while (log.scrollTop > 0 && performance.now() < until) { log.scrollTop -= step; await frame(); }
    until = performance.now() + 20000;
    while (log.scrollTop + log.clientHeight < log.scrollHeight - 1 && performance.now() < until) { log.scrollTop += step; await frame(); }
    done(log.scrollHeight);
  })();`;

const NAVIGATE_BATCH = `const [routes, count] = arguments; const done = arguments[arguments.length - 1];
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  (async () => {
    for (let i = 0; i < count; i++) {
      const idx = (history.state && typeof history.state.idx === "number" ? history.state.idx : 0) + 1;
      history.pushState({ usr: null, key: "gc" + idx, idx }, "", routes[i % routes.length]);
      dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
      await frame(); await frame();
      await new Promise((r) => setTimeout(r, 200));
    }
    done(location.pathname);
  })();`;

const present = (session, selector) => session.execute("return !!document.querySelector(arguments[0])", [selector]);

async function openConversation(session, id) {
  const row = `[data-slot=conversation-sidebar] li[data-conversation-id="${id}"] button`;
  if (!(await present(session, row))) await click(session, `${AGENT} button[aria-label="Open conversations"]`);
  await click(session, row);
  await waitFor(
    async () => (await session.execute("return document.querySelector(arguments[0])?.innerText ?? ''", [AGENT])).includes(`Answer ${MESSAGES - 1}.`),
    "the long conversation",
    60000,
  );
  await waitFor(async () => !(await present(session, "[data-slot=sheet-content]")), "the conversation list to close", 30000);
}

async function runVariant(markers, account, conversationId) {
  if (markers) process.env.JSC_numberOfGCMarkers = markers;
  else delete process.env.JSC_numberOfGCMarkers;
  // A fresh profile, so that each run signs in as the first one did.
  const home = mkdtempSync(join(process.env.HOME, "gc-"));
  Object.assign(process.env, { XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache") });
  const driver = await Driver.start();
  const session = await driver.newSession();
  const pid = appPidOf(driver);
  try {
    await signInFirstTime(session, account);
    await session.execute(`history.pushState({ usr: null, key: "gc0", idx: 1 }, "", "/agent"); dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`);
    await openConversation(session, conversationId);
    await sleep(3000);

    const logAt = driver.output.length;
    const a = sample(pid);
    await session.execute(FRAMES_START);
    await session.cmd("POST", "/execute/async", { script: SCROLL, args: [40] });
    await session.cmd("POST", "/execute/async", { script: NAVIGATE_BATCH, args: [ROUTES, NAVIGATIONS] });
    const frames = await session.execute(FRAMES_STOP);
    const b = sample(pid);
    const busyGc = collections(driver.output.slice(logAt));
    frames.sort((x, y) => x - y);
    const q = (p) => frames[Math.min(frames.length - 1, Math.floor(p * frames.length))];
    const busy = {
      seconds: (b.at - a.at) / 1000,
      cpu_s: between(a, b).cpu,
      frames: frames.length,
      p50: q(0.5),
      p95: q(0.95),
      max: frames.at(-1),
      over50: frames.filter((f) => f > 50).length,
      gc: busyGc.length,
      full: busyGc.filter((c) => c.full).length,
      pauseSum: busyGc.reduce((n, c) => n + c.pause, 0),
      pauseMax: Math.max(0, ...busyGc.map((c) => c.pause)),
      fullPauseMax: Math.max(0, ...busyGc.filter((c) => c.full).map((c) => c.pause)),
    };

    // The route loop ends on "/agent", with the conversation still chosen; left there to rest.
    await sleep(SETTLE_S * 1000);
    const idle = [];
    for (let i = 0; i < WINDOWS; i++) {
      const at = driver.output.length;
      const d = await watch(pid, WINDOW_S);
      const gc = collections(driver.output.slice(at));
      idle.push({
        wakeups_per_s: d.wakeups / d.seconds,
        cpu_s: d.cpu,
        gc: gc.length,
        full: gc.filter((c) => c.full).length,
        pauseMax: Math.max(0, ...gc.map((c) => c.pause)),
        busiest: d.busiest,
      });
    }
    return { markers: markers || "app", busy, idle, load: machineLoad().load_1m };
  } finally {
    await session.closeWindow().catch(() => {});
    await waitFor(() => !alive(pid), "the app to exit", 60000).catch(() => {});
    await session.end();
    await driver.stop();
  }
}

process.env.JSC_logGC = "1";
const runs = [];
const service = await startDevService({ name: "bench-gc-devservice" });
try {
  const account = { email: "gc@ulmio.test", password: "bench-password-1" };
  const user = await service.createUser(account);
  const seeded = await service.call("POST", "/__control/chat/conversations", {
    user_id: user.id,
    title: "Trip planning",
    messages: Array.from({ length: MESSAGES }, (_, i) =>
      i % 2 === 0
        ? { role: "user", content: `Question ${i}: what should I do next with the trip files?` }
        : { role: "assistant", content: `Answer ${i}. Here is a plan:\n\n1. **Sort** the files by date.\n2. Rename them as \`trip-${i}.pdf\`.\n3. Keep a copy.\n\n\`\`\`sh\nls -l ~/trips | sort -k6\n\`\`\`\n` },
    ),
  });
  if (seeded.status !== 201) throw new Error(`cannot seed the conversation: ${JSON.stringify(seeded.body)}`);
  for (let round = 0; round < ROUNDS; round++) {
    for (const markers of MARKERS) {
      const run = await runVariant(markers, account, seeded.body.conversation.id);
      runs.push(run);
      const b = run.busy;
      console.log(
        `round ${round + 1} markers ${run.markers.padEnd(7)} load ${run.load.toFixed(1)}: busy ${b.seconds.toFixed(1)} s, CPU ${b.cpu_s.toFixed(2)} s, ` +
          `frames ${b.frames} p50 ${b.p50.toFixed(1)} p95 ${b.p95.toFixed(1)} max ${b.max.toFixed(0)} ms, >50 ms ${b.over50}; ` +
          `collections ${b.gc} (${b.full} full) pauses sum ${b.pauseSum.toFixed(1)} max ${b.pauseMax.toFixed(1)} ms (full max ${b.fullPauseMax.toFixed(1)}); ` +
          `idle ${run.idle.map((w) => `${w.wakeups_per_s.toFixed(1)}/s ${w.cpu_s.toFixed(2)} s ${w.gc} GC (${w.full} full, pause max ${w.pauseMax.toFixed(1)} ms)`).join(", ")}`,
      );
      if (process.env.BENCH_DETAIL) for (const w of run.idle) console.log(`   ${w.busiest.map(([n, c]) => `${n} ${c}`).join(", ")}`);
    }
  }
} finally {
  await service.release();
}

const median = (xs) => [...xs].sort((x, y) => x - y)[Math.floor((xs.length - 1) / 2)];
console.log(`\n${cpus().length} cores; medians over ${ROUNDS} rounds (idle: over every ${WINDOW_S} s window)`);
console.log("markers   busy CPU s  frame p95 ms  frames >50 ms  GC pause sum ms  GC pause max ms  idle wake-ups/s  idle CPU s  idle GCs/window");
for (const markers of MARKERS) {
  const mine = runs.filter((r) => r.markers === (markers || "app"));
  const windows = mine.flatMap((r) => r.idle);
  console.log(
    `${(markers || "app").padEnd(9)} ${median(mine.map((r) => r.busy.cpu_s)).toFixed(2).padStart(10)} ${median(mine.map((r) => r.busy.p95)).toFixed(1).padStart(13)} ${String(median(mine.map((r) => r.busy.over50))).padStart(14)} ` +
      `${median(mine.map((r) => r.busy.pauseSum)).toFixed(1).padStart(16)} ${median(mine.map((r) => r.busy.pauseMax)).toFixed(1).padStart(16)} ` +
      `${median(windows.map((w) => w.wakeups_per_s)).toFixed(1).padStart(16)} ${median(windows.map((w) => w.cpu_s)).toFixed(2).padStart(11)} ${(windows.reduce((n, w) => n + w.gc, 0) / windows.length).toFixed(1).padStart(16)}`,
  );
}
