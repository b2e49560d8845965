// A small WebDriver client for the real ulmio-app: starts WebKitWebDriver on a free port, opens
// a session whose browser is the app binary, and runs scripts in the app's page.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

const DRIVER = process.env.ULMIO_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

/** Path of the app under test (set by CTest from the build tree). */
export function appPath() {
  const app = process.env.ULMIO_APP;
  if (!app) throw new Error("ULMIO_APP is not set (run through ctest)");
  return app;
}

/** A local port where nothing listens (at the moment of asking). */
export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Polls `fn` until it returns a truthy value; throws `what` after `timeoutMs` (long: a busy
 * machine is slow, and the bound only turns a lost event into a failure instead of a hang). */
export async function waitFor(fn, what, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export class Driver {
  constructor(proc, port) {
    this.proc = proc;
    this.base = `http://127.0.0.1:${port}`;
    this.output = "";
    proc.stdout.on("data", (d) => (this.output += d));
    proc.stderr.on("data", (d) => (this.output += d));
  }

  static async start() {
    const port = await freePort();
    const proc = spawn(DRIVER, [`--port=${port}`], { stdio: ["ignore", "pipe", "pipe"] });
    const driver = new Driver(proc, port);
    await waitFor(async () => {
      try {
        const r = await fetch(`${driver.base}/status`);
        return r.ok;
      } catch {
        return false;
      }
    }, "WebKitWebDriver to listen");
    return driver;
  }

  async request(method, path, body) {
    const r = await fetch(`${this.base}${path}`, {
      method,
      headers: body ? { "Content-Type": "application/json" } : undefined,
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await r.json();
    if (!r.ok) {
      const v = json.value ?? {};
      throw new Error(`WebDriver ${method} ${path}: ${v.error ?? r.status}: ${v.message ?? ""}`);
    }
    return json.value;
  }

  /**
   * A session on a fresh run of the app (or of another `binary`); the page has loaded when this
   * resolves. Page scripts may run for `scriptTimeoutMs`: an invoke can legitimately wait for a
   * helper program for half a minute, beyond WebDriver's default of 30 s.
   */
  async newSession({ args = [], scriptTimeoutMs = 120000, binary = appPath() } = {}) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    const session = new Session(this, value.sessionId, value.capabilities);
    await session.cmd("POST", "/timeouts", { script: scriptTimeoutMs });
    // The page may still be navigating when the session starts: a failed probe means "not yet".
    await waitFor(
      async () => (await session.execute("return document.readyState").catch(() => "")) === "complete",
      "the first page to load",
    );
    return session;
  }

  async stop() {
    if (this.proc.exitCode === null) {
      this.proc.kill("SIGTERM");
      await new Promise((resolve) => this.proc.once("exit", resolve));
    }
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  /** Runs `script` (a function body) in the page and returns its result. */
  execute(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }

  /** Runs an async function body; its returned promise's value is the result. */
  executeAsync(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(async () => { ${body} }).then(
        (value) => done({ ok: true, value }),
        (error) => done({ ok: false, error: error instanceof Error ? error.message : error }));`;
    return this.cmd("POST", "/execute/async", { script, args }).then((r) => {
      if (!r.ok) throw new Error(`page script failed: ${JSON.stringify(r.error)}`);
      return r.value;
    });
  }

  /**
   * Calls an IPC command from the page exactly as the page's own invoke does. Resolves with
   * {ok, status, value}: ok false carries the command's error as value.
   */
  invoke(command, args = {}) {
    return this.executeAsync(
      `const [command, args] = arguments;
       const r = await fetch("ipc://localhost/" + encodeURIComponent(command),
                             { method: "POST", body: JSON.stringify(args) });
       return { ok: r.ok, status: r.status, value: JSON.parse(await r.text()) };`,
      [command, args],
    );
  }

  title() {
    return this.cmd("GET", "/title");
  }

  windowRect() {
    return this.cmd("GET", "/window/rect");
  }

  /** Closes the current window (the app's "main"). */
  closeWindow() {
    return this.cmd("DELETE", "/window");
  }

  async end() {
    try {
      await this.cmd("DELETE", "");
    } catch {
      // The app may already be gone.
    }
  }
}

/** Pids of running processes whose executable is `exe`. */
export function pidsOf(exe) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === exe) out.push(Number(entry));
    } catch {
      // gone or not ours
    }
  }
  return out;
}

/** Pids of every live descendant of `pid`. */
export function descendantsOf(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(entry), ppid);
    } catch {
      // gone
    }
  }
  const found = [];
  const walk = (p) => {
    for (const [child, parent] of parents) {
      if (parent === p) {
        found.push(child);
        walk(child);
      }
    }
  };
  walk(pid);
  return found;
}

/** True while `pid` exists and is not a zombie. */
export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

/** Pid of the app run that `driver` started (other test files may run apps at the same time). */
export function appPidOf(driver) {
  const mine = new Set(descendantsOf(driver.proc.pid));
  return pidsOf(appPath()).find((pid) => mine.has(pid));
}

/** Driver + session for one test file; `after` ends both. */
export async function startApp() {
  const driver = await Driver.start();
  try {
    const session = await driver.newSession();
    return { driver, session };
  } catch (error) {
    await driver.stop();
    throw new Error(`${error.message}\ndriver output:\n${driver.output}`);
  }
}
