// Start-up of a signed-in user: from the request that starts ulmio-app to the first frame of
// the signed-in shell ("ulmio:shell-interactive"), after a first run has signed in and cached
// the client. Also the JavaScript that the page loads before its first paint, gzipped.
//   node run.mjs <web dist dir> [runs]   (environment as the e2e tests have it; see run.sh)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { click, fill, find, waitForPath } from "../../../tests/e2e/lib/page.mjs";
import { Driver, alive, appPidOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";

const [distDir, runsText = "5"] = process.argv.slice(2);
const runs = Number(runsText);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** The entry script and the modules it preloads: what runs before the splash paints. */
function firstPaintScripts() {
  const html = readFileSync(join(distDir, "index.html"), "utf8");
  const files = [...html.matchAll(/<(?:script[^>]*\bsrc|link[^>]*rel="modulepreload"[^>]*\bhref)="\.\/([^"]+\.js)"/g)].map((m) => m[1]);
  return files.map((file) => {
    const bytes = readFileSync(join(distDir, file));
    return { file, bytes: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
  });
}

/** One run of the app; `fn` gets the session and the time the session was asked for. */
async function withApp(fn) {
  const driver = await Driver.start();
  const asked = performance.timeOrigin + performance.now();
  const session = await driver.newSession();
  const pid = appPidOf(driver);
  try {
    return await fn(session, asked);
  } finally {
    await session.closeWindow().catch(() => {});
    await waitFor(() => !alive(pid), "the app to exit", 60000);
    await session.end();
    await driver.stop();
  }
}

const MARKS = `
  const at = (name) => { const e = performance.getEntriesByName(name)[0]; return e ? performance.timeOrigin + e.startTime : null; };
  const timeline = ${JSON.stringify(Boolean(process.env.BENCH_TIMELINE))} ? performance.getEntries().map((e) => [e.entryType, e.name.slice(0, 80), Math.round(e.startTime), Math.round(e.startTime + e.duration)]) : undefined;
  return { navigation: performance.timeOrigin, shell: at("ulmio:shell-interactive"), timeline };`;

const service = await startDevService({ name: "bench-devservice" });
try {
  const account = { email: "bench@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  // First run: sign in through the screens; the native half caches the client.
  await withApp(async (session) => {
    await waitForPath(session, "/sign-in", 60000);
    await fill(session, { label: "Email address" }, account.email);
    await fill(session, { label: "Password" }, account.password);
    await click(session, { button: "Sign in" });
    // A new user passes the first-run setup once; later runs go straight to the shell.
    await waitForPath(session, "/onboarding", 60000);
    await click(session, { button: "Skip setup" });
    await waitForPath(session, "/", 60000);
    await find(session, 'nav[data-slot="nav-bar"]');
  });

  const samples = [];
  for (let i = 0; i < runs; i++) {
    samples.push(
      await withApp(async (session, asked) => {
        const marks = await waitFor(async () => {
          const m = await session.execute(MARKS).catch(() => null);
          return m?.shell ? m : null;
        }, "the signed-in shell", 60000);
        return { to_page_ms: marks.navigation - asked, to_shell_ms: marks.shell - asked, timeline: marks.timeline };
      }),
    );
  }
  const scripts = firstPaintScripts();
  console.log(
    JSON.stringify(
      {
        runs,
        start_to_page_navigation_ms: median(samples.map((s) => s.to_page_ms)),
        start_to_signed_in_shell_ms: median(samples.map((s) => s.to_shell_ms)),
        samples,
        first_paint_js: { files: scripts, gzip_bytes: scripts.reduce((n, s) => n + s.gzip, 0) },
      },
      null,
      2,
    ),
  );
} finally {
  await service.release();
}
