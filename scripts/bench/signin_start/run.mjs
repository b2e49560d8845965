// Start-up beside a bare WebKitGTK window, in alternating rounds under one X server:
// - bare window: MiniBrowser started through WebKitWebDriver and sent to a static page; from the
//   request for the session to the first frame after the page loaded;
// - cold start: the app with a fresh profile, to the first frame of the sign-in form
//   ("ulmio:sign-in-form");
// - restart signed in: the app with the profile of a user who signed in earlier, to the first
//   frame with the navigation bar ("ulmio:nav-bar"), and to the first frame of the full
//   signed-in shell ("ulmio:shell-interactive", with the SDK loaded).
// Each time runs from the request that starts the browser (the driver spawns it at once); the
// bare window's includes one more driver round trip (its navigation), so its ratios are on the
// safe side. Also the JavaScript that the page loads before its first paint, gzipped.
//   node run.mjs <web dist dir> [rounds]   (environment as the e2e tests have it; see run.sh)
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { signInFirstTime } from "../../../tests/e2e/lib/page.mjs";
import { Driver, alive, appPidOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";
import { machineLoad } from "../idle/procs.mjs";

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const [distDir, roundsText = "7"] = process.argv.slice(2);
const rounds = Number(roundsText);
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
async function withBrowser(fn, { binary, args } = {}) {
  const driver = await Driver.start();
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
const appTo = (...marks) =>
  withBrowser(async (session, asked) => {
    const times = [];
    for (const mark of marks) times.push((await markOf(session, mark)) - asked);
    return times;
  });

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const fmt = ({ min, median, max }, digits) => [min, median, max].map((x) => x.toFixed(digits)).join(" / ");

const service = await startDevService({ name: "bench-start-devservice" });
const signedIn = join(scratch, "signed-in");
const load = [machineLoad().load_1m];
const samples = [];
try {
  const account = { email: "bench@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  // A user who signed in once (and passed the first-run setup): later starts are restarts.
  useHome(signedIn);
  await withBrowser((session) => signInFirstTime(session, account));
  await bareWindow(); // warms the file cache as the first app run did
  for (let i = 0; i < rounds; i++) {
    const bare = await bareWindow();
    const cold = join(scratch, `cold-${i}`);
    useHome(cold);
    const [coldMs] = await appTo("ulmio:sign-in-form");
    rmSync(cold, { recursive: true, force: true });
    const bareAgain = await bareWindow();
    useHome(signedIn);
    const [restartMs, shellMs] = await appTo("ulmio:nav-bar", "ulmio:shell-interactive");
    samples.push({ bare_ms: bare, cold_ms: coldMs, bare_again_ms: bareAgain, restart_ms: restartMs, shell_ms: shellMs });
    load.push(machineLoad().load_1m);
    console.error(`round ${i + 1}: bare ${bare.toFixed(0)} ms, cold ${coldMs.toFixed(0)} ms, bare ${bareAgain.toFixed(0)} ms, restart ${restartMs.toFixed(0)} ms (full shell ${shellMs.toFixed(0)} ms)`);
  }
} finally {
  await service.release();
  rmSync(scratch, { recursive: true, force: true });
}

const scripts = firstPaintScripts();
console.log(`Start-up over ${rounds} rounds (min / median / max); machine load ${load.map((l) => l.toFixed(1)).join(" → ")}`);
console.log(`bare window to painted page        ${fmt(stats(samples.flatMap((s) => [s.bare_ms, s.bare_again_ms])), 0)} ms`);
console.log(`cold start to painted sign-in form ${fmt(stats(samples.map((s) => s.cold_ms)), 0)} ms   ${fmt(stats(samples.map((s) => s.cold_ms / s.bare_ms)), 2)}× (target 1.5×)`);
console.log(`restart to painted navigation bar  ${fmt(stats(samples.map((s) => s.restart_ms)), 0)} ms   ${fmt(stats(samples.map((s) => s.restart_ms / s.bare_again_ms)), 2)}× (target 1.5×)`);
console.log(`restart to the full signed-in shell ${fmt(stats(samples.map((s) => s.shell_ms)), 0)} ms   ${fmt(stats(samples.map((s) => s.shell_ms / s.bare_again_ms)), 2)}×`);
console.log(`JavaScript before the first paint: ${scripts.reduce((n, s) => n + s.gzip, 0)} bytes gzipped (${scripts.map((s) => s.file).join(", ")})`);
if (process.env.BENCH_JSON) console.log(JSON.stringify({ samples, scripts, load }, null, 2));
