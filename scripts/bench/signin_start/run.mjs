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
// was answered, and when the page started loading, in ms since the browser was asked for.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { startRelay } from "./relay.mjs";
import { signInFirstTime } from "../../../tests/e2e/lib/page.mjs";
import { Driver, alive, appPidOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";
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

/** One run of the app (or `binary`): `fn` gets the session and the time it was asked for. */
async function withBrowser(fn, { binary, args, delay = 0 } = {}) {
  const driver = await Driver.start();
  relay.delay = delay;
  relay.mark();
  const asked = now();
  const session = await driver.newSession({ binary, args });
  const pid = binary ? null : appPidOf(driver);
  try {
    return await fn(session, asked);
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
  );
/** The app's times to `marks`, with the relay holding each chunk `delay` ms (0: passing through). */
const appTo = (delay, ...marks) =>
  withBrowser(
    async (session, asked) => {
      const times = [];
      for (const mark of marks) times.push((await markOf(session, mark)) - asked);
      if (detail && delay > 0) await printTimeline(session, asked, marks, times);
      // How many answers had come back before each paint: with none, it waited on no exchange.
      answered.push(times.map((t) => relay.events.filter((e) => e.what === "answer" && e.at < t).length));
      return times;
    },
    { delay },
  );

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
try {
  const account = { email: "bench@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  // A user who signed in once (and passed the first-run setup): later starts are restarts.
  useHome(signedIn);
  await withBrowser((session) => signInFirstTime(session, account));
  await bareWindow(); // warms the file cache as the first app run did
  // Every app run comes right after a bare window's: a run just after another app run starts
  // slower (the last one's processes are still going away), which must not count as delay.
  const afterBare = async (delay, ...marks) => {
    const bare = await bareWindow();
    const cold = marks[0] === "ulmio:sign-in-form";
    if (cold) useHome(join(scratch, "cold"));
    const times = await appTo(delay, ...marks);
    if (cold) rmSync(join(scratch, "cold"), { recursive: true, force: true });
    return [bare, ...times];
  };
  answered.splice(0);
  for (let i = 0; i < rounds; i++) {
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
console.log(`through a relay holding each chunk from the app ${DELAY} ms: time, ratio, growth in delays (target at most +1), answers before the paint:`);
const relayed = (what, slow, fast, bare, count) =>
  console.log(`  ${what.padEnd(35)} ${times(slow)} ms   ${fmt(ratio(slow, bare), 2)}×   +${growth(slow, fast)}   ${fmt(stats(samples.map((s) => s[count])), 0)}`);
relayed("cold start to painted sign-in form", "cold_relay_ms", "cold_ms", "bare_slow_ms", "cold_answered");
relayed("restart to painted navigation bar", "restart_relay_ms", "restart_ms", "bare_again_slow_ms", "restart_answered");
relayed("restart to the full signed-in shell", "shell_relay_ms", "shell_ms", "bare_again_slow_ms", "shell_answered");
console.log(`JavaScript before the first paint: ${scripts.reduce((n, s) => n + s.gzip, 0)} bytes gzipped (${scripts.map((s) => s.file).join(", ")})`);
if (process.env.BENCH_JSON) console.log(JSON.stringify({ samples, scripts, load }, null, 2));
