// What one IPC call costs the resting app in wake-ups: a window of rest, then a window of the same
// length with a cheap command ("plugin:app|version") sent from the page every 300 ms, and the
// difference per call, thread by thread. Through ipc-cost.sh.
import { setTimeout as sleep } from "node:timers/promises";
import { withApp, withDevService } from "../lib/app-run.mjs";
import { machineLoad, watch } from "./procs.mjs";

const WINDOW_S = Number(process.env.BENCH_IDLE_SECONDS ?? 30);
const GAP_MS = 300;

const CALLS = `const [count, gap] = arguments;
  window.__ipcProbe = 0;
  (async () => {
    for (let i = 0; i < count; i++) {
      await fetch("ipc://localhost/" + encodeURIComponent("plugin:app|version"), { method: "POST", body: "{}" }).then((r) => r.text());
      window.__ipcProbe++;
      await new Promise((resolve) => setTimeout(resolve, gap));
    }
  })();`;

await withDevService("bench-ipc-cost-devservice", async (service) => {
  const account = { email: "idle@ulmio.test", password: "bench-password-1" };
  await service.createUser(account);
  await withApp(
    async ({ session, pid }) => {
      await session.execute(
        `history.pushState({ usr: null, key: "p", idx: 1 }, "", "/notes"); dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`,
      );
      await sleep(20000);
      for (let round = 0; round < 2; round++) {
        const rest = await watch(pid, WINDOW_S);
        await session.execute(CALLS, [Math.floor((WINDOW_S * 1000) / (GAP_MS + 5)), GAP_MS]);
        const busy = await watch(pid, WINDOW_S);
        const calls = await session.execute("return window.__ipcProbe");
        const perThread = [...busy.all]
          .map(([name, n]) => [name, (n - (rest.all.get(name) ?? 0)) / calls])
          .filter(([, n]) => Math.abs(n) >= 0.5)
          .sort((a, b) => b[1] - a[1]);
        console.log(
          `round ${round + 1}, load ${machineLoad().load_1m}: rest ${rest.wakeups} switches, with ${calls} calls ${busy.wakeups}: ` +
            `${((busy.wakeups - rest.wakeups) / calls).toFixed(1)} per call (${perThread.map(([n, c]) => `${n} ${c.toFixed(1)}`).join(", ")})`,
        );
        await sleep(3000);
      }
    },
    { account },
  );
});
