// Memory of the signed-in app over many navigations: the routes are visited round and round
// as the navigation bar's links do (no reload), and after every 100 navigations the web
// process's private memory and the whole app's PSS are read. Target: it levels off (the last
// third of the run grows by less than 5 % of the first third's growth).
//   node run.mjs   (environment as the e2e tests have it; see run.sh)
// BENCH_NAVIGATIONS (default 600), BENCH_NAV_PAUSE_MS (default 300: rest on each route).
import { setTimeout as sleep } from "node:timers/promises";
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { signInFirstTime } from "../../../tests/e2e/lib/page.mjs";
import { Driver, alive, appPidOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";
import { machineLoad, memory } from "../idle/procs.mjs";

const NAVIGATIONS = Number(process.env.BENCH_NAVIGATIONS ?? 600);
const PAUSE_MS = Number(process.env.BENCH_NAV_PAUSE_MS ?? 300);
const ROUTES = ["/", "/notes", "/tasks", "/health", "/finances", "/mind", "/research", "/image", "/settings", "/agent"];

const NAVIGATE = `const [path] = arguments;
  const idx = (history.state && typeof history.state.idx === "number" ? history.state.idx : 0) + 1;
  history.pushState({ usr: null, key: "bench" + idx, idx }, "", path);
  dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => done(location.pathname)));`;

function reading(pid, navigations) {
  const m = memory(pid);
  const web = m.processes.filter((p) => /WebProcess/i.test(p.name));
  return { navigations, pss_mib: m.pss_mib, web_private_mib: web.reduce((n, p) => n + p.private_mib, 0), load: machineLoad().load_1m };
}

const service = await startDevService({ name: "bench-memory-devservice" });
const readings = [];
try {
  const account = { email: "memory@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  const driver = await Driver.start();
  const session = await driver.newSession();
  const pid = appPidOf(driver);
  try {
    await signInFirstTime(session, account);
    // One round loads every route's code before the first reading.
    for (const route of ROUTES) {
      await session.cmd("POST", "/execute/async", { script: NAVIGATE, args: [route] });
      await sleep(PAUSE_MS);
    }
    await sleep(3000);
    readings.push(reading(pid, 0));
    for (let i = 0; i < NAVIGATIONS; i++) {
      await session.cmd("POST", "/execute/async", { script: NAVIGATE, args: [ROUTES[i % ROUTES.length]] });
      await sleep(PAUSE_MS);
      if ((i + 1) % 100 === 0) readings.push(reading(pid, i + 1));
    }
  } finally {
    await session.closeWindow().catch(() => {});
    await waitFor(() => !alive(pid), "the app to exit", 60000).catch(() => {});
    await session.end();
    await driver.stop();
  }
} finally {
  await service.release();
}
console.log("navigations  web process private MiB  app PSS MiB  load");
for (const r of readings) {
  console.log(`${String(r.navigations).padStart(11)} ${r.web_private_mib.toFixed(1).padStart(24)} ${r.pss_mib.toFixed(1).padStart(12)} ${r.load.toFixed(1).padStart(5)}`);
}
const third = Math.max(1, Math.floor((readings.length - 1) / 3));
const growth = (a, b) => readings[b].web_private_mib - readings[a].web_private_mib;
const first = growth(0, third);
const last = growth(readings.length - 1 - third, readings.length - 1);
console.log(`web process growth: first third ${first.toFixed(1)} MiB, last third ${last.toFixed(1)} MiB (${first > 0 ? ((100 * last) / first).toFixed(0) : "-"} %; target < 5 %)`);
