// Starts the development service (devservice/) for an end-to-end test: on 127.0.0.1:8443 (the
// port the test build's publishable key names), with the certificate file the test build
// trusts, and a fresh data folder. One instance on this machine at a time: CTest's RESOURCE_LOCK
// "devservice" orders the tests of one build tree, and an flock on /tmp/ulmio-devservice.lock,
// held from `startDevService` to `release`, keeps parallel build trees apart.
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { request } from "node:https";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const LOCK_FILE = "/tmp/ulmio-devservice.lock";
export const DEVSERVICE_URL = "https://127.0.0.1:8443";

/** Resolves with the first line of `stream` that satisfies `test`; rejects when the stream ends. */
function lineMatching(proc, test, what) {
  return new Promise((resolve, reject) => {
    let buffer = "";
    const onData = (chunk) => {
      buffer += chunk;
      let at;
      while ((at = buffer.indexOf("\n")) >= 0) {
        const line = buffer.slice(0, at);
        buffer = buffer.slice(at + 1);
        if (test(line)) {
          proc.stdout.off("data", onData);
          resolve(line);
          return;
        }
      }
    };
    proc.stdout.on("data", onData);
    proc.once("exit", (code) => reject(new Error(`${what}: the process ended (${code})`)));
  });
}

async function holdLock() {
  const holder = spawn("flock", ["--no-fork", LOCK_FILE, "sh", "-c", "echo locked; read _"], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  holder.stdout.setEncoding("utf8");
  await lineMatching(holder, (l) => l === "locked", "the devservice lock");
  return holder;
}

export class DevService {
  constructor(lock, dataDir, certFile, port = 8443) {
    this.lock = lock;
    this.dataDir = dataDir;
    this.certFile = certFile;
    this.port = port;
    this.proc = null;
    this.output = "";
  }

  /** Starts the service process (again); resolves once it listens. */
  async start() {
    if (this.proc) return;
    const proc = spawn(
      process.execPath,
      [join(root, "devservice", "dist", "src", "main.js"), "--data-dir", this.dataDir, "--certificate", this.certFile,
        "--port", String(this.port), "--exit-with-stdin"],
      { stdio: ["pipe", "pipe", "pipe"] },
    );
    proc.stdout.setEncoding("utf8");
    proc.stdout.on("data", (d) => (this.output += d));
    proc.stderr.on("data", (d) => (this.output += d));
    this.proc = proc;
    try {
      const line = await lineMatching(proc, (l) => l.startsWith("devservice: listening on"), "devservice start");
      this.listening = new URL(line.slice("devservice: listening on".length).trim());
    } catch (error) {
      this.proc = null;
      throw new Error(`${error.message}\n${this.output}`);
    }
  }

  /** Stops the service process; the lock stays held. */
  async stop() {
    const proc = this.proc;
    if (!proc) return;
    this.proc = null;
    if (proc.exitCode === null) {
      const exited = new Promise((resolve) => proc.once("exit", resolve));
      proc.kill("SIGTERM");
      await exited;
    }
  }

  /** Stops the service and lets other build trees have the port. */
  async release() {
    await this.stop();
    if (this.lock.exitCode === null) {
      const exited = new Promise((resolve) => this.lock.once("exit", resolve));
      this.lock.stdin.end();
      await exited;
    }
  }

  /** One call to the service; resolves with {status, body}. */
  call(method, path, body) {
    const ca = readFileSync(this.certFile);
    return new Promise((resolve, reject) => {
      const req = request(new URL(path, DEVSERVICE_URL), { method, ca, headers: { "content-type": "application/json" } }, (res) => {
        let text = "";
        res.setEncoding("utf8");
        res.on("data", (d) => (text += d));
        res.on("end", () => {
          let parsed = text;
          try { parsed = text ? JSON.parse(text) : null; } catch { /* not JSON */ }
          resolve({ status: res.statusCode, body: parsed });
        });
      });
      req.on("error", reject);
      if (body !== undefined) req.write(JSON.stringify(body));
      req.end();
    });
  }

  /** The last e-mail code the service made for `email`. */
  async codeFor(email) {
    const answer = await this.call("GET", `/__control/auth/code?email=${encodeURIComponent(email)}`);
    if (answer.status !== 200) throw new Error(`no code for ${email}: ${JSON.stringify(answer.body)}`);
    return answer.body.code;
  }

  /** Makes an account directly (secondFactor: an e-mail code after the password). */
  async createUser({ email, password, firstName = "Test", lastName = "User", secondFactor = false }) {
    const answer = await this.call("POST", "/__control/auth/users", { email, password, firstName, lastName, secondFactor });
    if (answer.status !== 201) throw new Error(`cannot create ${email}: ${JSON.stringify(answer.body)}`);
    return answer.body;
  }
}

/**
 * Takes the machine-wide lock and starts the service with a fresh data folder under the test's
 * scratch home. `start: false` takes the lock only (a test that begins with the service down).
 * `port` other than the build's (0: any free one) is for a bench that puts a relay on 8443; its
 * actual address is `listening` once started.
 */
export async function startDevService({ start = true, name = "devservice", port = 8443 } = {}) {
  const certFile = process.env.ULMIO_TRUSTED_CA;
  if (!certFile) throw new Error("ULMIO_TRUSTED_CA is not set (run through ctest with the test preset)");
  const home = process.env.HOME ?? process.env.ULMIO_E2E_DIR;
  const dataDir = join(home, name);
  mkdirSync(dataDir, { recursive: true });
  const service = new DevService(await holdLock(), dataDir, certFile, port);
  if (start) {
    try {
      await service.start();
    } catch (error) {
      await service.release();
      throw error;
    }
  }
  return service;
}
