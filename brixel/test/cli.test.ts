// The command line without a browser: argument errors, the missing-browser texts, install, close.
import assert from "node:assert/strict";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { test } from "node:test";
import { isolatedEnv, runRaw } from "./harness.js";

function tempEnv(extra: Record<string, string | undefined> = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "brixel-cli-"));
  return { dir, env: isolatedEnv(dir, extra) };
}

test("bad command lines fail with a JSON error and a non-zero status, without starting a session", async (t) => {
  const { dir, env } = tempEnv();
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const base = ["--json", "--session", "cli-errors", "--profile", path.join(dir, "p")];
  const cases: [string[], RegExp][] = [
    [["frobnicate"], /unknown verb "frobnicate"/],
    [["--bogus", "open", "http://x"], /unknown option "--bogus"/],
    [[], /no verb given/],
    [["snapshot", "-x"], /unknown snapshot option "-x"/],
    [["snapshot", "-d", "0"], /depth from 1/],
    [["snapshot", "-s"], /needs a selector/],
    [["click"], /click takes 1 argument/],
    [["fill", "@e1"], /fill takes 2 arguments/],
    [["get", "html", "@e1"], /usage: get text/],
    [["scroll", "sideways"], /scroll direction/],
    [["dialog", "maybe"], /usage: dialog/],
    [["find", "css", "x", "click"], /unknown locator "css"/],
    [["find", "role", "button", "press"], /unknown find action "press"/],
    [["find", "label", "Email", "fill"], /needs a TEXT/],
    [["wait", ""], /wait needs milliseconds or a selector/],
    [["tab", "sideways"], /usage: tab/],
    [["keyboard", "type", "x"], /usage: keyboard inserttext/],
    [["upload", "@e1"], /usage: upload/],
    [["diff", "screenshot"], /usage: diff snapshot/],
    [["open", "http://"], /not a valid URL/],
    [["close", "now"], /close takes no arguments/],
  ];
  for (const [args, pattern] of cases) {
    const argv = args.length && args[0]!.startsWith("--bogus") ? ["--json", ...args] : [...base, ...args];
    const r = await runRaw(argv, env);
    assert.notEqual(r.code, 0, `${args.join(" ")} should fail`);
    assert.equal(r.report.success, false, args.join(" "));
    assert.match(r.report.error, pattern, args.join(" "));
    // The report is the last line, and it is the only line with --json.
    assert.equal(r.stdout.trim().split("\n").length, 1);
  }
  assert.deepEqual(
    fs.readdirSync(path.join(dir, "run")).filter((f) => f !== "brixel"),
    [],
  );
  const runFiles = fs.existsSync(path.join(dir, "run", "brixel")) ? fs.readdirSync(path.join(dir, "run", "brixel")) : [];
  assert.deepEqual(
    runFiles.filter((f) => f.endsWith(".sock")),
    [],
    "no daemon was started",
  );
});

test("batch steps are all checked before any runs", async (t) => {
  const { dir, env } = tempEnv();
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const base = ["--json", "--session", "cli-batch", "--profile", path.join(dir, "p"), "batch", "--json"];
  const cases: [string, RegExp][] = [
    ["not json", /JSON array of steps/],
    ["{}", /JSON array/],
    ["[]", /at least one step/],
    ['[["open","http://127.0.0.1:9/"],["click"]]', /step 2: click takes 1 argument/],
    ['[["batch"]]', /step 1: unknown or unsupported verb "batch"/],
    ['[["close"]]', /step 1: unknown or unsupported verb "close"/],
    ['[["click", 5]]', /step 1: expected a non-empty array of strings/],
  ];
  for (const [stdin, pattern] of cases) {
    const r = await runRaw(base, env, { stdin });
    assert.notEqual(r.code, 0, stdin);
    assert.match(r.report.error, pattern, stdin);
  }
  const r = await runRaw([...base.slice(0, -1), "--sideways"], env, { stdin: "[]" });
  assert.match(r.report.error, /unknown batch option/);
});

test("without a browser every verb says chrome not found, and install explains how to get one", async (t) => {
  const { dir, env } = tempEnv({ BRIXEL_CHROME_PATH: "/nonexistent/chromium" });
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const base = ["--json", "--headed", "--session", "cli-nochrome", "--profile", path.join(dir, "p"), "--max-output", "50000"];
  for (const args of [["open", "http://127.0.0.1:9/"], ["snapshot", "-i"], ["click", "@e1"], ["tab"], ["wait", "10"]]) {
    const r = await runRaw([...base, ...args], env);
    assert.notEqual(r.code, 0);
    assert.match(r.stdout.toLowerCase(), /chrome not found/, args.join(" "));
  }
  const batch = await runRaw([...base, "batch", "--json", "--bail"], env, { stdin: '[["wait","1"]]' });
  assert.match(batch.report.error, /chrome not found/);

  const inst = await runRaw(["--json", "install"], env);
  assert.notEqual(inst.code, 0);
  assert.match(inst.report.error, /apt-get install chromium/);
  assert.match(inst.report.error, /does not download/);
});

test("install finds the browser and records it; close without a session succeeds", async (t) => {
  const { dir, env } = tempEnv({ BRIXEL_CHROME_PATH: "/usr/bin/chromium" });
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const inst = await runRaw(["--json", "install"], env);
  assert.equal(inst.code, 0, inst.stdout);
  assert.equal(inst.report.data.path, "/usr/bin/chromium");
  assert.equal(inst.report.data.downloaded, false);
  const recorded = JSON.parse(fs.readFileSync(path.join(dir, "config", "brixel", "config.json"), "utf8"));
  assert.equal(recorded.chromePath, "/usr/bin/chromium");

  // The application's close at exit: no --json, no time-out variable, no running session.
  const closeEnv = { ...env, BRIXEL_DEFAULT_TIMEOUT: undefined };
  const close = await runRaw(["--session", "cli-none", "--profile", path.join(dir, "p"), "close"], closeEnv);
  assert.equal(close.code, 0);
  assert.equal(close.report.success, true);
  assert.equal(close.report.data.closed, false);
});

const notRoot = process.getuid?.() !== 0 ? "needs root to hand a folder to another user" : false;

test("a runtime folder that another user owns is refused; a loose one of ours is narrowed", { skip: notRoot }, async (t) => {
  const { dir, env } = tempEnv();
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const runtime = path.join(dir, "run", "brixel");
  fs.mkdirSync(runtime, { mode: 0o777 });
  fs.chmodSync(runtime, 0o777);
  fs.chownSync(runtime, 65534, 65534);
  const argv = ["--json", "--session", "cli-owner", "--profile", path.join(dir, "p"), "close"];
  const refused = await runRaw(argv, env);
  assert.notEqual(refused.code, 0);
  assert.match(refused.report.error, /belongs to another user/);

  fs.chownSync(runtime, process.getuid!(), process.getgid!());
  const fine = await runRaw(argv, env);
  assert.equal(fine.code, 0, fine.stdout);
  assert.equal(fs.statSync(runtime).mode & 0o777, 0o700);
});

test("an unknown option never echoes a missing-browser phrase, and a failed run creates no profile", async (t) => {
  const { dir, env } = tempEnv({ BRIXEL_CHROME_PATH: "/nonexistent/chromium" });
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const work = path.join(dir, "work");
  fs.mkdirSync(work);
  const cases: string[][] = [
    ["--json", "--Chrome not found", "open", "https://a.b"],
    ["--json", "--profile", "rel-profile", "--bogus", "open", "https://a.b"],
    ["--json", "--profile", "rel-profile", "click"],
    ["--json", "--profile", "rel-profile", "open", "https://a.b"], // no browser to start
    ["--json", "--profile", "rel-profile", "close"],
  ];
  for (const argv of cases) {
    const r = await runRaw(argv, env, { cwd: work });
    assert.equal(typeof r.report.success, "boolean", argv.join(" "));
    if (argv[1] === "--Chrome not found") {
      assert.equal(r.report.success, false);
      assert.match(r.report.error, /^unknown option \(given text\)/);
      assert.doesNotMatch(r.report.error, /chrome not found/i);
    }
  }
  assert.deepEqual(fs.readdirSync(work), [], "no profile folder was created");
});
