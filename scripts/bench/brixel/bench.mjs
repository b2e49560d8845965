// Per-run cost of brixel against a plain playwright-core script on a page of 500 elements.
//   node scripts/bench/brixel/bench.mjs [--runs N] [--bundle PATH] [--program PATH] [--first-runs N]
// Measures the median wall time of one `click @eN` run and one `snapshot -i` run (each a fresh
// process) through the native front (`--program`, by default the test build's bin/brixel), started
// as the application starts it (spawn-timer.c) and by node, and through node on the bundle, and the same two actions done by a
// fresh node process running playwright-core that connects over CDP to an already running
// Chromium with the same flags and page, and inside one already connected process. The first
// command of a session (the front starts the daemon and its browser) is measured on its own.
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import * as net from "node:net";
import * as fs from "node:fs";
import * as http from "node:http";
import * as os from "node:os";
import * as path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../../..");
const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : dflt; };
const RUNS = Number(arg("--runs", "25"));
const FIRST_RUNS = Number(arg("--first-runs", "5"));
const program = arg("--program", path.join(root, "build/test/bin/brixel"));
if (!fs.existsSync(program)) {
  console.error(`no native front at ${program}: build it (cmake --build --preset test) or pass --program`);
  process.exit(2);
}
let bundle = arg("--bundle", path.join(root, "brixel/dist/brixel.js"));
if (!fs.existsSync(bundle)) {
  spawnSync(process.execPath, [path.join(root, "brixel/build.mjs")], { stdio: "inherit" });
  bundle = path.join(root, "brixel/dist/brixel.js");
}

const PAGE = `<!doctype html><html><head><title>Bench</title></head><body>
<div id="count">0</div>
${Array.from({ length: 500 }, (_, i) => `<button type="button" onclick="const c=document.getElementById('count');c.textContent=+c.textContent+1">Button ${i}</button>`).join("\n")}
</body></html>`;

const server = http.createServer((_req, res) => res.writeHead(200, { "content-type": "text/html" }).end(PAGE));
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const url = `http://127.0.0.1:${server.address().port}/`;

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "brixel-bench-"));
const env = { ...process.env, XDG_RUNTIME_DIR: tmp, BRIXEL_DEFAULT_TIMEOUT: "8000" };
delete env.DISPLAY;
const globals = ["--json", "--session", "bench", "--profile", path.join(tmp, "profile"), "--max-output", "50000"];

function run(cmd, args, { mayFail = false } = {}) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(cmd, args, { env, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (c) => { out += c; });
    child.on("error", reject);
    child.on("close", (code) => {
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      const last = out.trim().split("\n").pop();
      if (code !== 0 && !mayFail) reject(new Error(`${args.join(" ")} failed: ${last}`));
      else resolve({ ms, report: JSON.parse(last) });
    });
  });
}

// Runs timed by spawn-timer.c, which starts them as the app starts its helpers (posix_spawn);
// node's own spawn forks the benchmark's process first. One run at a time.
const timerBinary = path.join(tmp, "spawn-timer");
const built = spawnSync("cc", ["-O2", "-o", timerBinary, path.join(here, "spawn-timer.c")], { stdio: "inherit" });
if (built.status !== 0) throw new Error("cannot build spawn-timer.c (is a C compiler installed?)");
const timer = spawn(timerBinary, [], { env, stdio: ["pipe", "pipe", "inherit"] });
let timerBuffer = Buffer.alloc(0);
let timerWaiting = null;
timer.stdout.on("data", (chunk) => {
  timerBuffer = Buffer.concat([timerBuffer, chunk]);
  const end = timerBuffer.indexOf(10);
  if (end < 0 || !timerWaiting) return;
  const [ms, exit, bytes] = timerBuffer.subarray(0, end).toString().split(" ").map(Number);
  if (timerBuffer.length < end + 1 + bytes) return;
  const out = timerBuffer.subarray(end + 1, end + 1 + bytes).toString();
  timerBuffer = timerBuffer.subarray(end + 1 + bytes);
  const done = timerWaiting;
  timerWaiting = null;
  done({ ms, exit, out });
});
function runAsTheAppDoes(cmd, args, { mayFail = false } = {}) {
  return new Promise((resolve, reject) => {
    timerWaiting = ({ ms, exit, out }) => {
      const last = out.trim().split("\n").pop();
      if (exit !== 0 && !mayFail) reject(new Error(`${args.join(" ")} failed: ${last}`));
      else resolve({ ms, report: last ? JSON.parse(last) : null });
    };
    timer.stdin.write([cmd, ...args].join("\x1f") + "\n");
  });
}

/** One request over the session socket, as a run in its own process sends it. */
function ask(socketPath, request) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const sock = net.createConnection(socketPath);
    let buf = "";
    sock.setEncoding("utf8");
    sock.on("connect", () => sock.write(JSON.stringify(request) + "\n"));
    sock.on("data", (c) => {
      buf += c;
      if (!buf.includes("\n")) return;
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      sock.destroy();
      const reply = JSON.parse(buf.slice(0, buf.indexOf("\n")));
      if (reply.success) resolve({ ms }); else reject(new Error(reply.error));
    });
    sock.on("error", reject);
  });
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
async function measure(label, fn, { runs = RUNS, warmUp = 2 } = {}) {
  for (let i = 0; i < warmUp; i++) await fn();
  const times = [];
  for (let i = 0; i < runs; i++) times.push((await fn()).ms);
  return { label, median: median(times), min: Math.min(...times), max: Math.max(...times) };
}

/**
 * Cases measured in rounds, each case once per round, so that the machine's load falls on each
 * alike: the figures compared against each other are taken side by side, not minutes apart.
 */
async function measureRounds(cases, { runs = RUNS, warmUp = 2 } = {}) {
  const times = cases.map(() => []);
  for (let round = 0; round < warmUp + runs; round++) {
    for (const [i, [, fn]] of cases.entries()) {
      // An action waits for the page's animation frames. A case that follows another action at
      // once starts just after a frame and so gets a whole frame for its first steps; a random
      // pause of up to one frame (not timed) gives every case the same chances.
      await new Promise((resolve) => setTimeout(resolve, Math.random() * 17));
      const { ms } = await fn();
      if (round >= warmUp) times[i].push(ms);
    }
  }
  return cases.map(([label], i) => ({ label, median: median(times[i]), min: Math.min(...times[i]), max: Math.max(...times[i]), times: times[i] }));
}

const loadAtStart = os.loadavg();
const results = [];
try {
  // The plain browser for the in-process actions and the plain script, started first so that
  // its actions can be measured in the same rounds as brixel's.
  const { chromium } = await import(path.join(root, "brixel/node_modules/playwright-core/index.mjs"));
  const browser = await chromium.launchPersistentContext(path.join(tmp, "plain-profile"), {
    executablePath: "/usr/bin/chromium", headless: true, chromiumSandbox: false, viewport: { width: 1280, height: 800 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--remote-debugging-port=0"],
  });
  const page = browser.pages()[0] ?? (await browser.newPage());
  await page.goto(url);
  const timed = async (fn) => { const t = process.hrtime.bigint(); await fn(); return { ms: Number(process.hrtime.bigint() - t) / 1e6 }; };

  // brixel: one session daemon kept across the runs, as in the application.
  await run(process.execPath, [bundle, ...globals, "open", url]);
  const snap = await run(process.execPath, [bundle, ...globals, "snapshot", "-i"]);
  const ref = /button "Button 250" \[ref=(e\d+)\]/.exec(snap.report.data.snapshot)[1];
  const key = createHash("sha256").update(`bench\0${fs.realpathSync(path.join(tmp, "profile"))}`).digest("hex").slice(0, 20);
  const socket = path.join(tmp, "brixel", `${key}.sock`);
  // The front against the bare action, in rounds. The daemon rows are the same requests put
  // straight to the daemon over its socket from the benchmark's process (the verb's own cost
  // there, without any process start); "front, no browser work" is a run the daemon answers
  // without the browser (the front's own cost and the daemon's dispatch), and "process start" a
  // run of /bin/true (what starting any program costs on the machine at that moment).
  results.push(...(await measureRounds([
    ["front click @eN", () => runAsTheAppDoes(program, [...globals, "click", `@${ref}`])],
    ["daemon click @eN (socket only)", () => ask(socket, { verb: "click", args: [`@${ref}`], timeout: 8000 })],
    ["in-process click (no new process)", () => timed(() => page.locator("button").nth(250).click())],
    ["front, no browser work", () => runAsTheAppDoes(program, [...globals, "frobnicate"], { mayFail: true })],
    ["process start (/bin/true)", () => runAsTheAppDoes("/bin/true", [])],
    ["front click @eN, node's spawn", () => run(program, [...globals, "click", `@${ref}`])],
    ["process start, node's spawn", () => timed(() => new Promise((resolve, reject) => {
      spawn("/bin/true", [], { stdio: "ignore" }).on("error", reject).on("close", resolve);
    }))],
  ])));
  results.push(...(await measureRounds([
    ["front snapshot -i", () => runAsTheAppDoes(program, [...globals, "snapshot", "-i"])],
    ["daemon snapshot -i (socket only)", () => ask(socket, { verb: "snapshot", args: ["-i"], timeout: 8000 })],
    ["in-process ariaSnapshot", () => timed(() => page.locator("body").ariaSnapshot())],
  ])));
  results.push(await measure("brixel click @eN", () => run(process.execPath, [bundle, ...globals, "click", `@${ref}`])));
  results.push(await measure("brixel snapshot -i", () => run(process.execPath, [bundle, ...globals, "snapshot", "-i"])));
  // The first command of a session: the front finds no daemon, so node starts it and its browser.
  results.push(await measure("front first open (new daemon)", async () => {
    await run(program, [...globals, "close"]);
    const r = await run(program, [...globals, "open", url]);
    if (r.report.lifecycle.daemon !== "started") throw new Error("the session was still running");
    return r;
  }, { runs: FIRST_RUNS, warmUp: 1 }));

  // The plain script: the same Chromium binary and flags, with a CDP port to connect to.
  const port = fs.readFileSync(path.join(tmp, "plain-profile", "DevToolsActivePort"), "utf8").split("\n")[0];
  const endpoint = `http://127.0.0.1:${port}`;
  const script = path.join(here, "baseline-run.cjs");
  results.push(await measure("playwright-core script click", () => run(process.execPath, [script, endpoint, "click", "250"])));
  results.push(await measure("playwright-core script snapshot", () => run(process.execPath, [script, endpoint, "snapshot"])));
  await browser.close();
} finally {
  timer.stdin.end();
  await run(process.execPath, [bundle, ...globals, "close"]).catch(() => undefined);
  server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}

const fmt = (x) => x.toFixed(1).padStart(7);
console.log(`runs per case: ${RUNS} (after 2 warm-up runs; first open: ${FIRST_RUNS} after 1); page of 500 buttons\n`);
console.log("case                               median     min     max  (ms)");
for (const r of results) console.log(`${r.label.padEnd(33)}${fmt(r.median)} ${fmt(r.min)} ${fmt(r.max)}`);
const by = Object.fromEntries(results.map((r) => [r.label, r.median]));
const clickOver = by["brixel click @eN"] - by["playwright-core script click"];
const snapOver = by["brixel snapshot -i"] - by["playwright-core script snapshot"];
console.log(`\noverhead over the plain script: click ${clickOver.toFixed(1)} ms, snapshot -i ${snapOver.toFixed(1)} ms (target < 150 ms)`);
console.log(`front over the bare in-process action: click ${(by["front click @eN"] - by["in-process click (no new process)"]).toFixed(1)} ms, ` +
  `snapshot -i ${(by["front snapshot -i"] - by["in-process ariaSnapshot"]).toFixed(1)} ms (target < 15 ms)`);
// The same, as the median of the differences within each round (the load of that moment on both).
const times = Object.fromEntries(results.filter((r) => r.times).map((r) => [r.label, r.times]));
const paired = (a, b) => median(times[a].map((t, i) => t - times[b][i]));
// A click waits for animation frames, so its times fall in steps of about 16.7 ms and a median
// moves by a whole step for a few milliseconds' difference; the mean shows the difference itself.
const pairedMean = (a, b) => times[a].reduce((sum, t, i) => sum + t - times[b][i], 0) / times[a].length;
console.log(`  per round (median of differences): click ${paired("front click @eN", "in-process click (no new process)").toFixed(1)} ms, ` +
  `snapshot -i ${paired("front snapshot -i", "in-process ariaSnapshot").toFixed(1)} ms; ` +
  `front over the daemon: click ${paired("front click @eN", "daemon click @eN (socket only)").toFixed(1)} ms; ` +
  `front without browser work over a process start ${paired("front, no browser work", "process start (/bin/true)").toFixed(1)} ms`);
console.log(`  per round (mean of differences): click ${pairedMean("front click @eN", "in-process click (no new process)").toFixed(1)} ms; ` +
  `front over the daemon: click ${pairedMean("front click @eN", "daemon click @eN (socket only)").toFixed(1)} ms; ` +
  `the daemon over the in-process click ${pairedMean("daemon click @eN (socket only)", "in-process click (no new process)").toFixed(1)} ms`);
console.log(`  started by node's spawn (a fork of the benchmark): click ${paired("front click @eN, node's spawn", "in-process click (no new process)").toFixed(1)} ms ` +
  `over the in-process click; node's process start ${paired("process start, node's spawn", "process start (/bin/true)").toFixed(1)} ms over the app's`);
console.log(`load average at the start: ${loadAtStart.map((x) => x.toFixed(1)).join(" ")}, at the end: ${os.loadavg().map((x) => x.toFixed(1)).join(" ")} (${os.cpus().length} cores)`);
console.log(`node run over the bare in-process action: click ${(by["brixel click @eN"] - by["in-process click (no new process)"]).toFixed(1)} ms, ` +
  `snapshot ${(by["brixel snapshot -i"] - by["in-process ariaSnapshot"]).toFixed(1)} ms`);
