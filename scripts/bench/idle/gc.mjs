// What a setting of JavaScriptCore costs and saves (the number of marker threads,
// JSC_numberOfGCMarkers, whose engine default is one per online CPU; its compilers; its heap):
// each variant in a fresh run of the app, the variants alternating round by round so that the
// machine's load falls on all of them alike.
//  - open: from the click on the 200-message conversation's row to its last answer on screen;
//  - busy: the agent page's conversation of 200 messages scrolled to its start and back, at a
//    wheel's pace (40 px a frame; at most 20 s each way), then BENCH_NAVIGATIONS visits of the routes as the navigation bar's links make them; frame
//    times (every animation frame's gap) and the collections' pauses from the engine's log;
//  - idle: the same page left open, wake-ups per second (context switches of every thread of the
//    app's processes) and collections in each window;
//  - memory: the web process's private memory and the app's PSS after the busy part and at the
//    end of the rest;
//  - reply: a reply of about 700 words streamed into the conversation, its CPU and frame times
//    (with BENCH_DETAIL, its CPU by process and by the web process's threads).
//   node gc.mjs   (environment as the e2e tests have it; see gc.sh)
// BENCH_MARKERS (default "8,2,1": empty is what the app sets, one), or BENCH_VARIANTS: variants
// split by ";", each "app" (as the app sets it) or NAME=VALUE pairs split by spaces, such as
// "app;JSC_useDFGJIT=0;JSC_useJIT=0". BENCH_ROUNDS (default 2),
// BENCH_IDLE_SECONDS (default 60), BENCH_WINDOWS (default 2), BENCH_SETTLE_SECONDS (default 15),
// BENCH_NAVIGATIONS (default 40; a few hundred bring full collections into the busy part).
import { mkdtempSync } from "node:fs";
import { cpus } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { withApp, withDevService } from "../lib/app-run.mjs";
import { seedTripConversation } from "../lib/conversation.mjs";
import { click } from "../../../tests/e2e/lib/page.mjs";
import { waitFor } from "../../../tests/e2e/lib/webdriver.mjs";
import { between, machineLoad, memory, processName, sample, threadCpu, watch } from "./procs.mjs";

/** Each variant's label and the environment it runs under (on top of what the app sets). */
const VARIANTS = process.env.BENCH_VARIANTS
  ? process.env.BENCH_VARIANTS.split(";").map((v) => v.trim())
  : (process.env.BENCH_MARKERS ?? "8,2,1").split(",").map((m) => (m ? `JSC_numberOfGCMarkers=${m}` : "app"));
const settingsOf = (variant) => (variant === "app" ? [] : variant.split(/\s+/).map((pair) => pair.split("=")));
const SETTING_NAMES = new Set(VARIANTS.flatMap((v) => settingsOf(v).map(([name]) => name)));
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

const percentile = (xs, p) => [...xs].sort((x, y) => x - y)[Math.min(xs.length - 1, Math.floor(p * xs.length))];

const present = (session, selector) => session.execute("return !!document.querySelector(arguments[0])", [selector]);

/** Opens the seeded conversation; the ms from the click on its row to its last answer on screen. */
async function openConversation(session, id) {
  const row = `[data-slot=conversation-sidebar] li[data-conversation-id="${id}"] button`;
  if (!(await present(session, row))) await click(session, `${AGENT} button[aria-label="Open conversations"]`);
  const shown = await session.cmd("POST", "/execute/async", {
    script: `const [row, text, agent] = arguments; const done = arguments[arguments.length - 1];
      const at = performance.now();
      document.querySelector(row).click();
      const check = () => {
        if ((document.querySelector(agent)?.innerText ?? "").includes(text)) done(performance.now() - at);
        else if (performance.now() - at > 60000) done(-1);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);`,
    args: [row, `Answer ${MESSAGES - 1}.`, AGENT],
  });
  if (shown < 0) throw new Error("the long conversation was not shown within 60 s");
  await waitFor(async () => !(await present(session, "[data-slot=sheet-content]")), "the conversation list to close", 30000);
  return shown;
}

// A reply of about 700 words with the Markdown a reply has (headings, lists, code, a table),
// streamed back by the service a word at a time (25 ms apart, its default pace).
const LONG_REPLY =
  Array.from(
    { length: 6 },
    (_, i) =>
      `## Step ${i + 1}: sort the trip files\n\nFirst **look** at what is there and _keep_ a copy of anything you are not sure about; ` +
      `then rename each file as \`trip-${i}-<date>.pdf\` so that they sort by date. Files that are [receipts](https://example.com/r${i}) go to their own folder.\n\n` +
      `1. Open the folder.\n2. Select the files from ${2020 + i}.\n3. Move them.\n   - keep the originals\n   - note what moved\n\n` +
      "```sh\nfind ~/trips -name '*.pdf' -newer ~/trips/last | sort | while read -r f; do cp -n \"$f\" ~/sorted/; done\n```\n\n" +
      `| file | size | kept |\n|---|---|---|\n| a-${i}.pdf | 12 KB | yes |\n| b-${i}.pdf | 48 KB | no |\n| c-${i}.pdf | 7 KB | yes |\n\n` +
      `> When in doubt, ask before you delete anything: a copy costs less than a lost receipt.\n`,
  ).join("\n") + "\nThat is all for the trip.";

const ASSISTANT = `${AGENT} [data-slot=message][data-side=assistant]`;
const COMPOSER = `${AGENT} textarea[aria-label="Message Ulmio"]`;

/** Sends the long reply's command from the composer and waits until the reply is complete. */
async function streamReply(session) {
  // The composer's value set as typing would, in one step: 4 KB typed key by key would take longer than the reply.
  await session.execute(
    `const [composer, text] = arguments; const field = document.querySelector(composer);
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, text);
     field.dispatchEvent(new Event("input", { bubbles: true }));`,
    [COMPOSER, `/markdown ${LONG_REPLY}`],
  );
  const send = `${AGENT} button[aria-label="Send message"]`;
  await waitFor(
    () => session.execute("const b = document.querySelector(arguments[0]); return b !== null && !b.disabled", [send]),
    "the send button",
    60000,
  );
  await click(session, send);
  await waitFor(
    () =>
      session.execute(
        "const all = document.querySelectorAll(arguments[0]); const last = all[all.length - 1]; return last?.dataset.status === 'complete' && last.innerText.includes(arguments[1])",
        [ASSISTANT, "That is all for the trip."],
      ),
    "the long reply",
    120000,
  ).catch(async (error) => {
    const shown = await session.execute(
      "return [...document.querySelectorAll(arguments[0])].slice(-2).map((m) => [m.dataset.side, m.dataset.status, m.innerText.slice(0, 200)])",
      [`${AGENT} [data-slot=message]`],
    );
    throw new Error(`${error.message}; the last messages: ${JSON.stringify(shown)}`);
  });
}

/** The web process's private memory and the whole app's PSS, in MiB. */
function memoryNow(pid) {
  const m = memory(pid);
  const web = m.processes.filter((p) => p.name.startsWith("WebKitWebProces")).reduce((n, p) => Math.max(n, p.private_mib), 0);
  return { web, pss: m.pss_mib };
}

async function runVariant(variant, account, conversationId) {
  for (const name of SETTING_NAMES) delete process.env[name];
  for (const [name, value] of settingsOf(variant)) process.env[name] = value;
  // A fresh profile, so that each run signs in as the first one did.
  const home = mkdtempSync(join(process.env.HOME, "gc-"));
  Object.assign(process.env, {
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
  });
  return withApp(
    async ({ driver, session, pid }) => {
      await session.execute(
        `history.pushState({ usr: null, key: "gc0", idx: 1 }, "", "/agent"); dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`,
      );
      const openMs = await openConversation(session, conversationId);
      await sleep(3000);

      const logAt = driver.output.length;
      const a = sample(pid);
      await session.execute(FRAMES_START);
      await session.cmd("POST", "/execute/async", { script: SCROLL, args: [40] });
      const scrolled = sample(pid);
      const scrollFrames = (await session.execute("return window.__frames.length;")) - 1;
      await session.cmd("POST", "/execute/async", { script: NAVIGATE_BATCH, args: [ROUTES, NAVIGATIONS] });
      const frames = await session.execute(FRAMES_STOP);
      const b = sample(pid);
      const busyGc = collections(driver.output.slice(logAt));
      // The scroll's frames and the navigations' apart: a reader scrolls often, few switch screens five times a second.
      const scroll = { cpu_s: between(a, scrolled).cpu, p95: percentile(frames.slice(0, scrollFrames), 0.95) };
      const navigation = { cpu_s: between(scrolled, b).cpu, p95: percentile(frames.slice(scrollFrames), 0.95) };
      const busy = {
        seconds: (b.at - a.at) / 1000,
        cpu_s: between(a, b).cpu,
        scroll,
        navigation,
        frames: frames.length,
        p50: percentile(frames, 0.5),
        p95: percentile(frames, 0.95),
        max: Math.max(...frames),
        over50: frames.filter((f) => f > 50).length,
        gc: busyGc.length,
        full: busyGc.filter((c) => c.full).length,
        pauseSum: busyGc.reduce((n, c) => n + c.pause, 0),
        pauseMax: Math.max(0, ...busyGc.map((c) => c.pause)),
        fullPauseMax: Math.max(0, ...busyGc.filter((c) => c.full).map((c) => c.pause)),
      };
      const busyMemory = memoryNow(pid);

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
      const idleMemory = memoryNow(pid);

      // Last, as it adds to the conversation: a long reply streamed in, its frames and its CPU.
      await session.execute(FRAMES_START);
      const r0 = sample(pid);
      const webPid = [...r0.cpu.keys()].find((p) => processName(p) === "WebKitWebProces");
      const t0 = threadCpu(webPid);
      await streamReply(session);
      const r1 = sample(pid);
      const t1 = threadCpu(webPid);
      const replyFrames = await session.execute(FRAMES_STOP);
      const reply = {
        seconds: (r1.at - r0.at) / 1000,
        cpu_s: between(r0, r1).cpu,
        p95: percentile(replyFrames, 0.95),
        max: Math.max(...replyFrames),
        webThreads: [...t1]
          .map(([n, end]) => [n, end - (t0.get(n) ?? 0)])
          .filter(([, c]) => c >= 0.05)
          .sort((x, y) => y[1] - x[1]),
        byProcess: [...r1.cpu].map(([p, end]) => [processName(p), end - (r0.cpu.get(p) ?? 0)]).filter(([, s]) => s >= 0.05),
      };
      return { variant, openMs, busy, busyMemory, idle, idleMemory, reply, load: machineLoad().load_1m };
    },
    { account },
  );
}

process.env.JSC_logGC = "1";
const runs = [];
await withDevService("bench-gc-devservice", async (service) => {
  const account = { email: "gc@ulmio.test", password: "bench-password-1" };
  const user = await service.createUser(account);
  for (let round = 0; round < ROUNDS; round++) {
    for (const variant of VARIANTS) {
      // Each run has its own copy of the conversation, as each ends by adding a reply to it.
      const run = await runVariant(variant, account, await seedTripConversation(service, user.id, MESSAGES));
      runs.push(run);
      const b = run.busy;
      console.log(
        `round ${round + 1} ${run.variant} load ${run.load.toFixed(1)}: open ${run.openMs.toFixed(0)} ms; busy ${b.seconds.toFixed(1)} s, CPU ${b.cpu_s.toFixed(2)} s, ` +
          `frames ${b.frames} p50 ${b.p50.toFixed(1)} p95 ${b.p95.toFixed(1)} max ${b.max.toFixed(0)} ms, >50 ms ${b.over50} ` +
          `(scroll CPU ${b.scroll.cpu_s.toFixed(2)} s p95 ${b.scroll.p95.toFixed(1)} ms, navigation CPU ${b.navigation.cpu_s.toFixed(2)} s p95 ${b.navigation.p95.toFixed(1)} ms); ` +
          `collections ${b.gc} (${b.full} full) pauses sum ${b.pauseSum.toFixed(1)} max ${b.pauseMax.toFixed(1)} ms (full max ${b.fullPauseMax.toFixed(1)}); ` +
          `web ${run.busyMemory.web.toFixed(0)} MiB, PSS ${run.busyMemory.pss.toFixed(0)} MiB; ` +
          `idle ${run.idle.map((w) => `${w.wakeups_per_s.toFixed(1)}/s ${w.cpu_s.toFixed(2)} s ${w.gc} GC (${w.full} full, pause max ${w.pauseMax.toFixed(1)} ms)`).join(", ")}; ` +
          `web ${run.idleMemory.web.toFixed(0)} MiB, PSS ${run.idleMemory.pss.toFixed(0)} MiB; ` +
          `reply ${run.reply.seconds.toFixed(1)} s, CPU ${run.reply.cpu_s.toFixed(2)} s, frame p95 ${run.reply.p95.toFixed(1)} max ${run.reply.max.toFixed(0)} ms`,
      );
      if (process.env.BENCH_DETAIL) {
        const seconds = (entries) => entries.map(([n, c]) => `${n} ${c.toFixed(2)} s`).join(", ");
        console.log(`   reply CPU by process: ${seconds(run.reply.byProcess)}`);
        console.log(`   reply CPU by web process thread: ${seconds(run.reply.webThreads)}`);
        for (const w of run.idle) console.log(`   ${w.busiest.map(([n, c]) => `${n} ${c}`).join(", ")}`);
      }
    }
  }
});

const median = (xs) => {
  const sorted = [...xs].sort((x, y) => x - y);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
console.log(`\n${cpus().length} cores; medians over ${ROUNDS} rounds (idle: over every ${WINDOW_S} s window); memory in MiB`);
const columns = [
  ["open ms", (rs) => median(rs.map((r) => r.openMs)).toFixed(0)],
  ["busy CPU s", (rs) => median(rs.map((r) => r.busy.cpu_s)).toFixed(2)],
  ["frame p95 ms", (rs) => median(rs.map((r) => r.busy.p95)).toFixed(1)],
  ["frames >50 ms", (rs) => String(median(rs.map((r) => r.busy.over50)))],
  ["scroll CPU s", (rs) => median(rs.map((r) => r.busy.scroll.cpu_s)).toFixed(2)],
  ["scroll p95 ms", (rs) => median(rs.map((r) => r.busy.scroll.p95)).toFixed(1)],
  ["nav CPU s", (rs) => median(rs.map((r) => r.busy.navigation.cpu_s)).toFixed(2)],
  ["nav p95 ms", (rs) => median(rs.map((r) => r.busy.navigation.p95)).toFixed(1)],
  ["GC pause sum ms", (rs) => median(rs.map((r) => r.busy.pauseSum)).toFixed(1)],
  ["GC pause max ms", (rs) => median(rs.map((r) => r.busy.pauseMax)).toFixed(1)],
  ["web busy", (rs) => median(rs.map((r) => r.busyMemory.web)).toFixed(0)],
  ["PSS busy", (rs) => median(rs.map((r) => r.busyMemory.pss)).toFixed(0)],
  ["idle wake-ups/s", (rs) => median(rs.flatMap((r) => r.idle).map((w) => w.wakeups_per_s)).toFixed(1)],
  ["idle CPU s", (rs) => median(rs.flatMap((r) => r.idle).map((w) => w.cpu_s)).toFixed(2)],
  [
    "idle GCs/window",
    (rs) => {
      const ws = rs.flatMap((r) => r.idle);
      return (ws.reduce((n, w) => n + w.gc, 0) / ws.length).toFixed(1);
    },
  ],
  ["reply CPU s", (rs) => median(rs.map((r) => r.reply.cpu_s)).toFixed(2)],
  ["reply p95 ms", (rs) => median(rs.map((r) => r.reply.p95)).toFixed(1)],
  ["web idle", (rs) => median(rs.map((r) => r.idleMemory.web)).toFixed(0)],
  ["PSS idle", (rs) => median(rs.map((r) => r.idleMemory.pss)).toFixed(0)],
];
const width = Math.max(8, ...VARIANTS.map((v) => v.length));
console.log(["variant".padEnd(width), ...columns.map(([title]) => title)].join("  "));
for (const variant of VARIANTS) {
  const mine = runs.filter((r) => r.variant === variant);
  console.log([variant.padEnd(width), ...columns.map(([title, value]) => value(mine).padStart(title.length))].join("  "));
}
