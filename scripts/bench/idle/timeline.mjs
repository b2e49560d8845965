// What wakes the signed-in app at rest, second by second: the context switches of every thread
// of its processes, read every 250 ms, and the IPC commands the page sent, each with when it was
// sent and answered. A line per second in which anything switched; each line names its threads.
//   node timeline.mjs   (through timeline.sh, environment as the e2e tests have it)
// BENCH_IDLE_SECONDS (default 60) is the window, BENCH_SETTLE_SECONDS (default 20) the rest
// before it, BENCH_ROUTES the routes (default "/notes"), one window each.
import { setTimeout as sleep } from "node:timers/promises";
import { withApp, withDevService } from "../lib/app-run.mjs";
import { between, machineLoad, sample } from "./procs.mjs";

const WINDOW_S = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const SETTLE_S = Number(process.env.BENCH_SETTLE_SECONDS ?? 20);
const routes = (process.env.BENCH_ROUTES ?? "/notes").split(",");
const STEP_MS = 250;

// Every IPC command the page sends from now on: [sent, answered, command], times in ms of the
// page's clock. The page's invoke looks the fetch up at each call, so this sees them all.
const WATCH_IPC = `if (!window.__ipcWatch) {
    const calls = (window.__ipcWatch = []);
    const original = window.fetch;
    window.fetch = function (input, init) {
      const url = String(input instanceof Request ? input.url : input);
      if (!url.startsWith("ipc:")) return original.call(this, input, init);
      const call = [performance.now(), 0, decodeURIComponent(url.slice(url.lastIndexOf("/") + 1))];
      calls.push(call);
      const answer = original.call(this, input, init);
      answer.then(() => (call[1] = performance.now()), () => (call[1] = performance.now()));
      return answer;
    };
  }
  return [performance.now(), Date.now()];`;

const NAVIGATE = `const [path] = arguments;
  const idx = (history.state && typeof history.state.idx === "number" ? history.state.idx : 0) + 1;
  history.pushState({ usr: null, key: "bench" + idx, idx }, "", path);
  dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
  return location.pathname;`;

/** Per-second lines: switches by thread name, with the commands sent in that second. */
function timeline(samples, calls, pageZero, driver) {
  const lines = [];
  const start = samples[0].at;
  let second = [];
  let logFrom = samples[0].log;
  const flush = (index, logTo) => {
    if (second.length === 0) return;
    // The engine's collections in this second (JSC_logGC=1): kind, heap before, and the pause.
    const gc = [...driver.output.slice(logFrom, logTo).matchAll(/START \w (\d+)kb => (\w+)|p=([\d.]+)\s*ms[^\n]*END\]/g)]
      .map((m) => (m[2] ? `${m[2] === "FullCollection" ? "full" : "eden"} ${Math.round(m[1] / 1024)}MB` : `${m[3]}ms`))
      .join(" ");
    logFrom = logTo;
    const total = new Map();
    for (const d of second) for (const [name, n] of d.all) total.set(name, (total.get(name) ?? 0) + n);
    const sum = [...total.values()].reduce((a, b) => a + b, 0);
    if (sum > 0) {
      const sent = calls.filter(([at]) => at - pageZero >= index * 1000 && at - pageZero < (index + 1) * 1000);
      const threads = [...total].filter(([, n]) => n > 0).sort((a, b) => b[1] - a[1]);
      lines.push(
        `${String(index).padStart(3)}s ${String(sum).padStart(5)}  ${threads.map(([n, c]) => `${n} ${c}`).join(", ")}` +
          (gc ? `\n       collections: ${gc}` : "") +
          (sent.length
            ? `\n       ipc: ${sent.map(([at, end, cmd]) => `${cmd} +${((at - pageZero) % 1000).toFixed(0)}ms (${end ? (end - at).toFixed(0) : "open"})`).join(", ")}`
            : ""),
      );
    }
    second = [];
  };
  let index = 0;
  for (let i = 1; i < samples.length; i++) {
    const at = Math.floor((samples[i].at - start) / 1000);
    if (at !== index) {
      flush(index, samples[i - 1].log);
      index = at;
    }
    second.push(between(samples[i - 1], samples[i]));
  }
  flush(index, samples.at(-1).log);
  return lines;
}

await withDevService("bench-timeline-devservice", async (service) => {
  const account = { email: "idle@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  await withApp(
    async ({ driver, session, pid }) => {
      for (const route of routes) {
        await session.execute(NAVIGATE, [route]);
        await sleep(SETTLE_S * 1000);
        const [pageZero] = await session.execute(WATCH_IPC);
        const load = machineLoad().load_1m;
        const samples = [{ ...sample(pid), log: driver.output.length }];
        const end = performance.now() + WINDOW_S * 1000;
        while (performance.now() < end) {
          await sleep(STEP_MS);
          samples.push({ ...sample(pid), log: driver.output.length });
        }
        const calls = await session.execute("return window.__ipcWatch ?? []");
        const whole = between(samples[0], samples.at(-1));
        console.log(
          `${route}: ${whole.wakeups} switches in ${whole.seconds.toFixed(1)} s (${(whole.wakeups / whole.seconds).toFixed(1)}/s), CPU ${whole.cpu.toFixed(2)} s, load ${load}`,
        );
        console.log(`  by thread: ${whole.busiest.map(([n, c]) => `${n} ${c}`).join(", ")}`);
        console.log(`  ipc calls: ${calls.length}`);
        for (const line of timeline(samples, calls, pageZero, driver)) console.log(line);
      }
    },
    { account },
  );
});
