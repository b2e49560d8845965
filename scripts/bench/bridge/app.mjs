// The same figure in the real app: the built ulmio-app signed in to the development service,
// the desktop bridge polling its queue. Run through app.sh (Xvfb, D-Bus, the test build's
// settings). Each sample: from the request's enqueueing to its result's arrival at the service,
// by the service's clock, minus the median page-side round trip of the native stat command
// (measured the same way the method calls it, on the same file).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { click, find, type, waitForPath } from "../../../tests/e2e/lib/page.mjs";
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

  await waitForPath(session, "/sign-in", 60_000);
  await type(session, { label: "Email address" }, email);
  await type(session, { label: "Password" }, password);
  await click(session, { button: "Sign in" });
  await find(session, "[data-slot=app-shell]", "the signed-in shell");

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
  for (let i = 0; i < WARMUP + SAMPLES; i += 1) {
    const result = await posted(await request("fs:info", { path: file }));
    if (result.status !== 200 || result.body.error !== null) throw new Error(`request ${i}: ${JSON.stringify(result.body)}`);
    if (i >= WARMUP) totals.push(result.sinceEnqueuedMs);
  }
  const overheads = totals.map((t) => t - statMedian);
  console.log(`BRIDGE_APP_BENCH ${JSON.stringify({
    samples: SAMPLES,
    overhead_p50_ms: +quantile(overheads, 0.5).toFixed(2),
    overhead_p95_ms: +quantile(overheads, 0.95).toFixed(2),
    total_p50_ms: +quantile(totals, 0.5).toFixed(2),
    total_p95_ms: +quantile(totals, 0.95).toFixed(2),
    native_stat_median_ms: +statMedian.toFixed(3),
  })}`);
} finally {
  await session.closeWindow().catch(() => {});
  await session.end();
  await driver.stop();
  await service.release();
}
