// Start-up beside a bare WebKitGTK window under one X server, each app run right after a bare one:
// - bare window: MiniBrowser started through WebKitWebDriver and sent to a static page; from the
//   request for the session to the first frame after the page loaded;
// - cold start: the app with a fresh profile, to the first frame of the sign-in form
//   ("ulmio:sign-in-form");
// - restart signed in: the app with the profile of a user who signed in earlier, to the first
//   frame with the navigation bar ("ulmio:nav-bar"), and to the first frame of the full
//   signed-in shell ("ulmio:shell-interactive", with the SDK loaded).
// Both app starts run twice a round: straight to the development service, and through a relay
// that holds every chunk the app sends for one delay (./relay.mjs); the difference, in delays,
// is how many exchanges with the service lie one after another before that paint.
// Each time runs from the request that starts the browser (the driver spawns it at once); the
// bare window's includes one more driver round trip (its navigation), so its ratios are on the
// safe side. Also the JavaScript that the page loads before its first paint, gzipped.
//   node run.mjs <web dist dir> [rounds] [delay ms]   (environment as the e2e tests have it; see run.sh)
// BENCH_DETAIL=1 prints, for each run through the relay, when each connection opened, sent and
// was answered, and when the page started loading, in ms since the browser was asked for; for
// each straight run, the page's navigation, first paint and marks.
// Printed step by step for the straight runs: from the ask to the page's start (processes, native
// start-up, navigation) and from there to the paint (the page's own load).
// BENCH_APP_B=PATH: a second build (one kept from before a change) in the same rounds, each round
// alternating which build goes first; straight runs only.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { startRelay } from "./relay.mjs";
import { signInFirstTime } from "../../../tests/e2e/lib/page.mjs";
import { Driver, alive, appPath, descendantsOf, pidsOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";
import { machineLoad } from "../idle/procs.mjs";

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const [distDir, roundsText = "7", delayText = "150"] = process.argv.slice(2);
const rounds = Number(roundsText);
const DELAY = Number(delayText);
const detail = Boolean(process.env.BENCH_DETAIL);
const now = () => performance.timeOrigin + performance.now();

/** The entry script and the modules it preloads: what runs before the first paint. */
function firstPaintScripts() {
  const html = readFileSync(join(distDir, "index.html"), "utf8");
  const files = [...html.matchAll(/<(?:script[^>]*\bsrc|link[^>]*rel="modulepreload"[^>]*\bhref)="\.\/([^"]+\.js)"/g)].map((m) => m[1]);
  return files.map((file) => {
    const bytes = readFileSync(join(distDir, file));
    return { file, bytes: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
  });
}

/** Points the app's folders (inherited through the driver) at `home`. */
function useHome(home) {
  mkdirSync(home, { recursive: true });
  Object.assign(process.env, {
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
  });
}

/** The wall-clock time of page mark `name`, once it is set. */
const markOf = (session, name) =>
  waitFor(
    async () =>
      session
        .execute("const e = performance.getEntriesByName(arguments[0])[0]; return e ? performance.timeOrigin + e.startTime : null;", [name])
        .catch(() => null),
    `the mark ${name}`,
    60000,
  );

/** When the last run's page started loading, in ms since the browser was asked for. */
let pageStart = NaN;

/** One run of the app (or `binary`): `fn` gets the session and the time it was asked for. */
async function withBrowser(fn, { binary, args, delay = 0, app = appPath() } = {}) {
  const driver = await Driver.start();
  relay.delay = delay;
  relay.mark();
  const asked = now();
  const session = await driver.newSession({ binary: binary ?? app, args });
  const mine = new Set(descendantsOf(driver.proc.pid));
  const pid = binary ? null : pidsOf(app).find((p) => mine.has(p));
  try {
    const result = await fn(session, asked);
    pageStart = (await session.execute("return performance.timeOrigin;")) - asked;
    return result;
  } finally {
    await session.closeWindow().catch(() => {});
    if (pid) await waitFor(() => !alive(pid), "the app to exit", 60000);
    await session.end();
    await driver.stop();
  }
}

const scratch = mkdtempSync(join(tmpdir(), "bench-start-"));
const barePage = join(scratch, "bare.html");
writeFileSync(
  barePage,
  "<!doctype html><title>Bare</title><body style='font:16px sans-serif'><h1>A static page</h1><p>Nothing moves here.</p>" +
    "<script>addEventListener('load', () => requestAnimationFrame(() => performance.mark('painted')));</script></body>",
);
const bareWindow = () =>
  withBrowser(
    async (session, asked) => {
      await session.cmd("POST", "/url", { url: `file://${barePage}` });
      return (await markOf(session, "painted")) - asked;
    },
    { binary: MINIBROWSER, args: ["--automation"] },
  ).then((ms) => {
    starts.push({ what: "bare", start: pageStart, paint: ms });
    return ms;
  });
/** The app's times to `marks`, with the relay holding each chunk `delay` ms (0: passing through). */
const appTo = (delay, ...marks) => appRunTo(appPath(), delay, ...marks);
const appRunTo = (app, delay, ...marks) =>
  withBrowser(
    async (session, asked) => {
      const times = [];
      for (const mark of marks) times.push((await markOf(session, mark)) - asked);
      if (detail && delay > 0) await printTimeline(session, asked, marks, times);
      if (detail && delay === 0) await printPageLoad(session, asked, marks, times);
      // How many answers had come back before each paint: with none, it waited on no exchange.
      answered.push(times.map((t) => relay.events.filter((e) => e.what === "answer" && e.at < t).length));
      return times;
    },
    { delay, app },
  ).then((times) => {
    if (delay === 0) starts.push({ app, what: marks[0], start: pageStart, paint: times[0] });
    return times;
  });

/** What the app and the service sent each other through the relay before the last mark. */
async function printTimeline(session, asked, marks, times) {
  const origin = await session.execute("return performance.timeOrigin;");
  const lines = [
    ...relay.events.map((e) => [e.at, `relay #${e.connection} ${e.what}${e.bytes ? ` ${e.bytes} B` : ""}`]),
    ...marks.map((mark, i) => [times[i], `mark ${mark}`]),
    [origin - asked, "page starts loading"],
  ].filter(([at]) => at <= Math.max(...times) + 50);
  lines.sort((a, b) => a[0] - b[0]);
  console.error(`timeline to ${marks.join(", ")} through the relay:`);
  console.error(lines.map(([at, text]) => `  ${at.toFixed(0).padStart(6)} ms  ${text}`).join("\n"));
}

/** What the page fetched (and when) before the last mark, in ms since the browser was asked for. */
async function printPageLoad(session, asked, marks, times) {
  const entries = await session.execute(
    `return performance.getEntries().filter((e) => e.entryType === "resource" || e.entryType === "mark" || e.entryType === "paint" || e.entryType === "navigation")
       .map((e) => ({ type: e.entryType, name: e.name.replace(/^.*\\//, ""), start: performance.timeOrigin + e.startTime, end: performance.timeOrigin + e.startTime + e.duration, size: e.decodedBodySize ?? 0 }));`,
  );
  const last = Math.max(...times);
  const lines = entries
    .map((e) => ({ ...e, start: e.start - asked, end: e.end - asked }))
    .filter((e) => e.start <= last + 50)
    .sort((a, b) => a.start - b.start)
    .map((e) => `  ${e.start.toFixed(0).padStart(6)} → ${e.end.toFixed(0).padStart(6)} ms  ${e.type} ${e.name}${e.size ? ` ${e.size} B` : ""}`);
  console.error(`page load to ${marks.join(", ")} (${times.map((t) => t.toFixed(0)).join(", ")} ms):\n${lines.join("\n")}`);
}

// BENCH_APP_B=PATH: a second build of the app (the one before a change, say) measured in the
// same rounds as the first, alternating which goes first; straight runs only, no relay.
const compareWith = process.env.BENCH_APP_B;
const compared = [];

async function compareRounds(afterBareWith) {
  const apps = [appPath(), compareWith];
  for (let i = 0; i < rounds; i++) {
    for (const app of i % 2 ? [...apps].reverse() : apps) {
      const [bare, cold] = await afterBareWith(app, 0, "ulmio:sign-in-form");
      const [bareAgain, restart, shell] = await afterBareWith(app, 0, "ulmio:nav-bar", "ulmio:shell-interactive");
      compared.push({ app, bare, cold, bareAgain, restart, shell });
      console.error(`round ${i + 1} ${app}: cold ${cold.toFixed(0)} ms (bare ${bare.toFixed(0)}); restart ${restart.toFixed(0)} / full shell ${shell.toFixed(0)} ms (bare ${bareAgain.toFixed(0)})`);
    }
    load.push(machineLoad().load_1m);
  }
}

function printComparison() {
  console.log(`Start-up of two builds over ${rounds} rounds, alternating (min / median / max); machine load ${load.map((l) => l.toFixed(1)).join(" → ")}`);
  for (const app of [appPath(), compareWith]) {
    const mine = compared.filter((c) => c.app === app);
    const r = (key, bare) => fmt(stats(mine.map((c) => c[key] / c[bare])), 2);
    const t = (key) => fmt(stats(mine.map((c) => c[key])), 0);
    console.log(`${app}`);
    console.log(`  cold start to painted sign-in form  ${t("cold")} ms   ${r("cold", "bare")}×`);
    console.log(`  restart to painted navigation bar   ${t("restart")} ms   ${r("restart", "bareAgain")}×`);
    console.log(`  restart to the full signed-in shell ${t("shell")} ms   ${r("shell", "bareAgain")}×`);
    for (const [what, label] of [["ulmio:sign-in-form", "cold"], ["ulmio:nav-bar", "restart"]]) {
      const runs = starts.filter((x) => x.app === app && x.what === what);
      console.log(`  ${label.padEnd(8)} ask → page start ${fmt(stats(runs.map((x) => x.start)), 0)} ms, page start → paint ${fmt(stats(runs.map((x) => x.paint - x.start)), 0)} ms`);
    }
  }
  const bare = starts.filter((x) => x.what === "bare");
  console.log(`bare window: ask → page start ${fmt(stats(bare.map((x) => x.start)), 0)} ms, page start → paint ${fmt(stats(bare.map((x) => x.paint - x.start)), 0)} ms`);
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const fmt = ({ min, median, max }, digits) => [min, median, max].map((x) => x.toFixed(digits)).join(" / ");

// The service on a port of its own, the relay on the one the test build names.
const service = await startDevService({ name: "bench-start-devservice", port: 0 });
const relay = await startRelay({
  listen: { host: "127.0.0.1", port: 8443 },
  target: { host: service.listening.hostname, port: Number(service.listening.port) },
});
const signedIn = join(scratch, "signed-in");
const load = [machineLoad().load_1m];
const samples = [];
const answered = [];
// Each straight run's split: from the ask to the page's start (processes, native start-up,
// navigation), and from there to the paint (the page's own load).
const starts = [];
try {
  const account = { email: "bench@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  // A user who signed in once (and passed the first-run setup): later starts are restarts.
  useHome(signedIn);
  await withBrowser((session) => signInFirstTime(session, account));
  await bareWindow(); // warms the file cache as the first app run did
  // Every app run comes right after a bare window's: a run just after another app run starts
  // slower (the last one's processes are still going away), which must not count as delay.
  const afterBareWith = async (app, delay, ...marks) => {
    const bare = await bareWindow();
    const cold = marks[0] === "ulmio:sign-in-form";
    if (cold) useHome(join(scratch, "cold"));
    const times = await appRunTo(app, delay, ...marks);
    if (cold) rmSync(join(scratch, "cold"), { recursive: true, force: true });
    useHome(signedIn);
    return [bare, ...times];
  };
  const afterBare = (delay, ...marks) => afterBareWith(appPath(), delay, ...marks);
  answered.splice(0);
  starts.splice(0);
  if (compareWith) await compareRounds(afterBareWith);
  for (let i = 0; i < (compareWith ? 0 : rounds); i++) {
    const [bare, coldMs] = await afterBare(0, "ulmio:sign-in-form");
    const [bareSlow, coldSlowMs] = await afterBare(DELAY, "ulmio:sign-in-form");
    useHome(signedIn);
    const [bareAgain, restartMs, shellMs] = await afterBare(0, "ulmio:nav-bar", "ulmio:shell-interactive");
    const [bareAgainSlow, restartSlowMs, shellSlowMs] = await afterBare(DELAY, "ulmio:nav-bar", "ulmio:shell-interactive");
    const [, [coldAnswered], , [restartAnswered, shellAnswered]] = answered.splice(0);
    samples.push({
      cold_answered: coldAnswered, restart_answered: restartAnswered, shell_answered: shellAnswered,
      bare_ms: bare, cold_ms: coldMs, bare_slow_ms: bareSlow, cold_relay_ms: coldSlowMs,
      bare_again_ms: bareAgain, restart_ms: restartMs, shell_ms: shellMs,
      bare_again_slow_ms: bareAgainSlow, restart_relay_ms: restartSlowMs, shell_relay_ms: shellSlowMs,
    });
    load.push(machineLoad().load_1m);
    console.error(
      `round ${i + 1}: cold ${coldMs.toFixed(0)} ms (bare ${bare.toFixed(0)}), through the relay ${coldSlowMs.toFixed(0)} ms (bare ${bareSlow.toFixed(0)}); ` +
        `restart ${restartMs.toFixed(0)} / full shell ${shellMs.toFixed(0)} ms (bare ${bareAgain.toFixed(0)}), ` +
        `through the relay ${restartSlowMs.toFixed(0)} / ${shellSlowMs.toFixed(0)} ms (bare ${bareAgainSlow.toFixed(0)})`,
    );
  }
} finally {
  await relay.close();
  await service.release();
  rmSync(scratch, { recursive: true, force: true });
}

if (compareWith) {
  printComparison();
  process.exit(0);
}

const scripts = firstPaintScripts();
const ratio = (app, bare) => stats(samples.map((s) => s[app] / s[bare]));
const times = (key) => fmt(stats(samples.map((s) => s[key])), 0);
// The growth per round over the same start straight to the service, in delays.
const growth = (slow, fast) => fmt(stats(samples.map((s) => (s[slow] - s[fast]) / DELAY)), 1);
console.log(`Start-up over ${rounds} rounds (min / median / max); machine load ${load.map((l) => l.toFixed(1)).join(" → ")}`);
console.log(`bare window to painted page         ${fmt(stats(samples.flatMap((s) => [s.bare_ms, s.bare_slow_ms, s.bare_again_ms, s.bare_again_slow_ms])), 0)} ms`);
console.log(`cold start to painted sign-in form  ${times("cold_ms")} ms   ${fmt(ratio("cold_ms", "bare_ms"), 2)}× (target 1.5×)`);
console.log(`restart to painted navigation bar   ${times("restart_ms")} ms   ${fmt(ratio("restart_ms", "bare_again_ms"), 2)}× (target 1.5×)`);
console.log(`restart to the full signed-in shell ${times("shell_ms")} ms   ${fmt(ratio("shell_ms", "bare_again_ms"), 2)}×`);
const split = (what, label) => {
  const runs = starts.filter((r) => r.what === what);
  const start = stats(runs.map((r) => r.start));
  const page = stats(runs.map((r) => r.paint - r.start));
  console.log(`  ${label.padEnd(33)} ${fmt(start, 0).padStart(20)} ms ${fmt(page, 0).padStart(20)} ms`);
};
console.log(`step by step (straight runs): ${"ask → page starts loading".padStart(31)} ${"page start → paint".padStart(23)}`);
split("bare", "bare window");
split("ulmio:sign-in-form", "cold start, sign-in form");
split("ulmio:nav-bar", "restart, navigation bar");
console.log(`through a relay holding each chunk from the app ${DELAY} ms: time, ratio, growth in delays (target at most +1), answers before the paint:`);
const relayed = (what, slow, fast, bare, count) =>
  console.log(`  ${what.padEnd(35)} ${times(slow)} ms   ${fmt(ratio(slow, bare), 2)}×   +${growth(slow, fast)}   ${fmt(stats(samples.map((s) => s[count])), 0)}`);
relayed("cold start to painted sign-in form", "cold_relay_ms", "cold_ms", "bare_slow_ms", "cold_answered");
relayed("restart to painted navigation bar", "restart_relay_ms", "restart_ms", "bare_again_slow_ms", "restart_answered");
relayed("restart to the full signed-in shell", "shell_relay_ms", "shell_ms", "bare_again_slow_ms", "shell_answered");
console.log(`JavaScript before the first paint: ${scripts.reduce((n, s) => n + s.gzip, 0)} bytes gzipped (${scripts.map((s) => s.file).join(", ")})`);
if (process.env.BENCH_JSON) console.log(JSON.stringify({ samples, starts, scripts, load }, null, 2));
