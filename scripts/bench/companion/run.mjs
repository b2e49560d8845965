// The companion window: time from set_companion_enabled(true) to its window being viewable and
// to its page having loaded, and the resident memory of the app with all its processes, with
// one web view (main) and with two (main and companion). One run.
//   node run.mjs   (environment as the e2e tests have it; see run.sh)
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Driver, appPidOf, descendantsOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";

const now = () => performance.timeOrigin + performance.now();

function rssKiB(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}
// Proportional set size: shared pages counted once across the app's processes.
function pssKiB(pid) {
  try {
    return Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}
const treeMiB = (pid, read) => [pid, ...descendantsOf(pid)].reduce((n, p) => n + read(p), 0) / 1024;
const treeRssMiB = (pid) => ({ rss: Math.round(treeMiB(pid, rssKiB)), pss: Math.round(treeMiB(pid, pssKiB)) });

function companionViewable() {
  try {
    const id = execFileSync("xdotool", ["search", "--name", "^Ulmio Companion$"], { encoding: "utf8" }).trim().split("\n")[0];
    return id && /Map State:\s+IsViewable/.test(execFileSync("xwininfo", ["-id", id], { encoding: "utf8" }));
  } catch {
    return false;
  }
}

const wm = spawn("openbox", [], { stdio: "ignore" });
const compositor = spawn("xcompmgr", [], { stdio: "ignore" });
const driver = await Driver.start();
try {
  const session = await driver.newSession();
  const pid = appPidOf(driver);
  await sleep(3000); // let the main page settle before the first reading
  const withoutCompanion = treeRssMiB(pid);

  const asked = now();
  const answer = await session.invoke("set_companion_enabled", { enabled: true });
  const answered = now();
  if (!answer.ok) throw new Error(`set_companion_enabled: ${answer.value}`);
  await waitFor(companionViewable, "the companion window", 60000);
  const viewable = now();
  const main = await session.cmd("GET", "/window");
  const handle = await waitFor(async () => (await session.cmd("GET", "/window/handles")).find((h) => h !== main), "the companion view", 60000);
  await session.cmd("POST", "/window", { handle });
  await waitFor(async () => (await session.execute("return document.readyState")) === "complete", "the companion page", 60000);
  const loaded = now();
  await session.cmd("POST", "/window", { handle: main });
  await sleep(3000);
  const withCompanion = treeRssMiB(pid);

  console.log(JSON.stringify({
    enable_answered_ms: Math.round(answered - asked),
    enable_to_viewable_ms: Math.round(viewable - asked),
    enable_to_page_loaded_ms: Math.round(loaded - asked),
    memory_mib_main_only: withoutCompanion,
    memory_mib_with_companion: withCompanion,
    rss_mib_companion_cost: withCompanion.rss - withoutCompanion.rss,
    pss_mib_companion_cost: withCompanion.pss - withoutCompanion.pss,
  }, null, 2));
  await session.closeWindow().catch(() => {});
  await session.end();
} finally {
  await driver.stop();
  wm.kill();
  compositor.kill();
}
