// The same figure in the real app: the built ulmio-app signed in to the development service,
// the desktop bridge polling its queue. Run through app.sh (Xvfb, D-Bus, the test build's
// settings). Each sample: from the request's enqueueing to its result's arrival at the service,
// by the service's clock, minus the median page-side round trip of the native stat command
// (measured the same way the method calls it, on the same file).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { click, find, signInFirstTime, type, waitForPath } from "../../../tests/e2e/lib/page.mjs";
import { startApp, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";

const SAMPLES = Number(process.env.BRIDGE_BENCH_SAMPLES ?? 200);
const WARMUP = 20;
const DIALOG = "[data-slot=approval-dialog]";

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

const service = await startDevService({ name: "devservice-bench" });
const { driver, session } = await startApp();
try {
  const email = `bridge-bench-${Date.now()}@ulmio.test`;
  const password = "bridge-bench-password-1";
  await service.createUser({ email, password });
  const work = join(process.env.HOME, "BenchWork");
  mkdirSync(work, { recursive: true });
  writeFileSync(join(work, "a.txt"), "hello");

  // By default the page stays on the first-run setup that a new account lands on, a quiet page;
  // BRIDGE_BENCH_ROUTE=/notes (or any route) skips the setup and serves the requests from there.
  const route = process.env.BRIDGE_BENCH_ROUTE;
  if (!route) {
    await waitForPath(session, "/sign-in", 60_000);
    await type(session, { label: "Email address" }, email);
    await type(session, { label: "Password" }, password);
    await click(session, { button: "Sign in" });
    await waitForPath(session, "/onboarding");
  } else {
    await signInFirstTime(session, { email, password });
  }

  const request = async (method, payload) =>
    (await service.call("POST", "/__control/desktop/enqueue", { method, payload })).body.request_id;
  const posted = (id) =>
    waitFor(async () => {
      const answer = await service.call("GET", `/__control/desktop/results/${id}?wait_seconds=5`);
      return answer.status === 200 ? answer.body[0] : null;
    }, "a posted result", 60_000);

  const grant = await request("fs:grantAccess", { path: work, reason: "benchmark" });
  await find(session, DIALOG, "the grant question");
  await click(session, { button: "Allow" });
  await posted(grant);

  // Reached as a link inside the app reaches it.
  if (route && route !== "/") {
    await session.execute(
      `const [path] = arguments;
       history.pushState({ usr: null, key: "bench", idx: (history.state?.idx ?? 0) + 1 }, "", path);
       dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`,
      [route],
    );
    await waitForPath(session, route, 60_000);
  }

  const file = join(work, "a.txt");
  const stat = await session.executeAsync(
    `const [path, n] = arguments; const times = [];
     for (let i = 0; i < n; i++) {
       const t = performance.now();
       await fetch("ipc://localhost/" + encodeURIComponent("plugin:fs|stat"), { method: "POST", body: JSON.stringify({ path }) });
       times.push(performance.now() - t);
     }
     return times;`,
    [file, 200],
  );
  const statMedian = quantile(stat, 0.5);

  const totals = [];
  // Where the time goes: from the enqueueing to the service's answer of the held wait, and from
  // there to the result's arrival (the app, the page and the post).
  const toTaken = [];
  const fromTaken = [];
  for (let i = 0; i < WARMUP + SAMPLES; i += 1) {
    const result = await posted(await request("fs:info", { path: file }));
    if (result.status !== 200 || result.body.error !== null) throw new Error(`request ${i}: ${JSON.stringify(result.body)}`);
    if (i < WARMUP) continue;
    totals.push(result.sinceEnqueuedMs);
    fromTaken.push(result.sinceTakenMs);
    toTaken.push(result.sinceEnqueuedMs - result.sinceTakenMs);
  }
  const overheads = totals.map((t) => t - statMedian);
  const ms = (values, q) => +quantile(values, q).toFixed(2);
  console.log(`BRIDGE_APP_BENCH ${JSON.stringify({
    samples: SAMPLES,
    overhead_p50_ms: ms(overheads, 0.5),
    overhead_p95_ms: ms(overheads, 0.95),
    overhead_p99_ms: ms(overheads, 0.99),
    total_p50_ms: ms(totals, 0.5),
    total_p95_ms: ms(totals, 0.95),
    enqueued_to_taken_p50_ms: ms(toTaken, 0.5),
    enqueued_to_taken_p95_ms: ms(toTaken, 0.95),
    taken_to_result_p50_ms: ms(fromTaken, 0.5),
    taken_to_result_p95_ms: ms(fromTaken, 0.95),
    native_stat_median_ms: +statMedian.toFixed(3),
  })}`);
  if (process.env.BRIDGE_BENCH_DUMP) writeFileSync(process.env.BRIDGE_BENCH_DUMP, JSON.stringify({ totals, toTaken, fromTaken }));
} finally {
  await session.closeWindow().catch(() => {});
  await session.end();
  await driver.stop();
  await service.release();
}
