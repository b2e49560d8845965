// Runs inside a private desktop (run.sh): times `vantor traverse PID` spawned alone and
// `computer_snapshot {pid}` called from the real app's page (timed inside the page, so WebDriver
// is not counted), alternating, on `vantor-testapp --options 960` (about 2,000 elements).
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { appPath, startApp } from "../../../tests/e2e/lib/webdriver.mjs";

const RUNS = Number(process.env.RUNS ?? 15);
const BIN = dirname(appPath());

function traverse(pid) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(join(BIN, "vantor"), ["traverse", String(pid)], { stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    child.stdout.on("data", (c) => { out += c; });
    child.on("error", reject);
    child.on("close", () => resolve({ ms: Number(process.hrtime.bigint() - started) / 1e6, out }));
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

const testapp = spawn(join(BIN, "vantor-testapp"), ["--rows", "5", "--options", "960"], { stdio: "ignore" });
const { driver, session } = await startApp();
try {
  let count = 0;
  for (let i = 0; i < 100 && count < 1000; i += 1) {
    const { out } = await traverse(testapp.pid);
    try { count = JSON.parse(out).count ?? 0; } catch { count = 0; }
    if (count < 1000) await sleep(100);
  }
  const snapshot = () => session.executeAsync(
    `const t0 = performance.now();
     const r = await fetch("ipc://localhost/computer_snapshot", { method: "POST", body: JSON.stringify({ pid: arguments[0] }) });
     const text = await r.text();
     if (!r.ok) throw new Error(text);
     const v = JSON.parse(text);
     return { ms: performance.now() - t0, elements: v.element_count, pages: v.total_pages };`, [testapp.pid]);
  // Warm-up: one of each.
  await traverse(testapp.pid);
  const info = await snapshot();
  const alone = [], client = [];
  for (let i = 0; i < RUNS; i += 1) {
    alone.push((await traverse(testapp.pid)).ms);
    client.push((await snapshot()).ms);
  }
  const a = median(alone), c = median(client);
  console.log(`elements: ${info.elements} (${info.pages} pages), runs: ${RUNS} each, alternating`);
  console.log(`vantor traverse alone:            median ${a.toFixed(1)} ms (min ${Math.min(...alone).toFixed(1)}, max ${Math.max(...alone).toFixed(1)})`);
  console.log(`computer_snapshot through the app: median ${c.toFixed(1)} ms (min ${Math.min(...client).toFixed(1)}, max ${Math.max(...client).toFixed(1)})`);
  console.log(`client overhead: ${(c - a).toFixed(1)} ms = ${(((c - a) / a) * 100).toFixed(1)}% (target at most 10%)`);
} finally {
  await session.end();
  await driver.stop();
  testapp.kill();
}
