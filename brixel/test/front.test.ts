// What a run gets across to its session's daemon: arguments and input as given, relative paths
// from its own folder; and, through the native front, how it fails when the daemon does.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import * as fs from "node:fs";
import * as net from "node:net";
import * as os from "node:os";
import * as path from "node:path";
import { after, before, test } from "node:test";
import { isolatedEnv, page, PROGRAM, runRaw, serve, session, type Site } from "./harness.js";

let site: Site;
before(async () => {
  site = await serve({
    "/form": page(
      `<input id="field"><button type="button" id="inc" onclick="const c=document.getElementById('count'); c.textContent = +c.textContent + 1">Inc</button><div id="count">0</div>`,
    ),
  });
});
after(() => site.close());

const frontOnly = PROGRAM ? false : "needs BRIXEL_TEST_PROGRAM (the native front)";

test("arguments and input arrive as given, and a relative profile is taken from the run's folder", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/form")]);
  const daemon = s.daemonPid();
  const relative = { globals: ["--json", "--session", s.name, "--profile", "./profile/../profile"], cwd: s.dir };
  const texts = ["", "-x --json", 'héllo ✓ 日本語 "quoted" $HOME; `echo hi` \\ \t end'];
  for (const text of texts) {
    await s.ok(["fill", "#field", text], relative);
    const r = await s.run(["get", "value", "#field"], relative);
    assert.equal(r.report.data.value, text, JSON.stringify(text));
    assert.equal(r.report.lifecycle.daemon, "running");
    assert.equal(r.report.lifecycle.daemonPid, daemon);
  }
  const stdin = JSON.stringify([
    ["fill", "#field", "batch ✓ ünïcode 🙂"],
    ["get", "value", "#field"],
  ]);
  const batch = await s.ok(["batch", "--json", "--bail"], { ...relative, stdin });
  assert.equal(batch.results[1].data.value, "batch ✓ ünïcode 🙂");
});

test("a runtime folder reached through a link is refused, even with a daemon behind it", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/form")]);
  const linked = path.join(s.dir, "linked-run");
  fs.mkdirSync(linked, { mode: 0o700 });
  fs.symlinkSync(path.join(s.env.XDG_RUNTIME_DIR!, "brixel"), path.join(linked, "brixel"));
  const error = await s.fails(["tab"], { env: { XDG_RUNTIME_DIR: linked } });
  assert.match(error, /brixel is not a directory/);
});

async function untilCount(s: ReturnType<typeof session>, count: string): Promise<void> {
  for (let i = 0; i < 6000 && (await s.ok(["get", "text", "#count"])).text !== count; i++) await new Promise((r) => setTimeout(r, 20));
}

test("the front forwards a run to its daemon; a daemon that dies meanwhile gives the program's report", { skip: frontOnly }, async (t) => {
  const s = session(t);
  const cases: [string[], string][] = [
    [["--json"], '{"success":false,"error":"the session daemon ended before answering"}\n'],
    [
      ["--max-output", "20"],
      'error: the session daemon ended before answering\n{"success":false,"error":"the session daemon ended before answering","truncated":true}\n',
    ],
  ];
  for (const [globals, expected] of cases) {
    await s.ok(["open", site.url("/form")]);
    const before = (await s.ok(["get", "text", "#count"])).text as string;
    let runPid = 0;
    const run = s.run(["batch", "--json"], {
      globals: [...globals, "--session", s.name, "--profile", s.profile],
      stdin: JSON.stringify([
        ["click", "#inc"],
        ["wait", "60000"],
      ]),
      onSpawn: (pid) => {
        runPid = pid;
      },
    });
    await untilCount(s, String(Number(before) + 1));
    // The run is inside its wait, and the process is still the front: it did not start node.
    assert.equal(fs.readlinkSync(`/proc/${runPid}/exe`), fs.realpathSync(PROGRAM!));
    process.kill(s.daemonPid()!, "SIGKILL");
    const r = await run;
    assert.equal(r.code, 1);
    assert.equal(r.stdout, expected);
  }
});

test("a daemon that stops answering is given up by the front; it serves again once it continues", { skip: frontOnly }, async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/form")]);
  const daemon = s.daemonPid()!;
  process.kill(daemon, "SIGSTOP");
  t.after(() => {
    try {
      process.kill(daemon, "SIGCONT");
    } catch {
      /* gone */
    }
  });
  const r = await s.run(["tab"]);
  assert.equal(r.code, 1);
  assert.deepEqual(r.report, { success: false, error: "the session daemon stopped answering" });
  process.kill(daemon, "SIGCONT");
  const again = await s.run(["tab"]);
  assert.equal(again.code, 0, again.stdout);
  assert.equal(again.report.lifecycle.daemonPid, daemon);
});

test("a daemon that does not take a forwarded run leaves it to the program, input included", { skip: frontOnly }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "brixel-front-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const env = isolatedEnv(dir);
  const profile = path.join(dir, "profile");
  fs.mkdirSync(profile);
  fs.mkdirSync(path.join(dir, "run", "brixel"), { mode: 0o700 });
  const key = createHash("sha256")
    .update(`fake\0${fs.realpathSync(profile)}`)
    .digest("hex")
    .slice(0, 20);
  // Stands in for a daemon: it declines the front's request (as a closing daemon does, or answers
  // in a form the front does not know, as a daemon of an older make would), and serves the program.
  const answers = ['{"elsewhere":true}\n', '{"success":false,"error":"unknown verb undefined","browser":"running","pid":1}\n'];
  let frontAnswer = "";
  const seen: string[] = [];
  const server = net.createServer((conn) => {
    let buf = "";
    conn.setEncoding("utf8").on("data", (c: string) => {
      buf += c;
      if (!buf.includes("\n")) return;
      const msg = JSON.parse(buf.slice(0, buf.indexOf("\n")));
      seen.push("front" in msg ? "front" : "program");
      if ("front" in msg) {
        conn.end(frontAnswer);
        return;
      }
      conn.end(JSON.stringify({ success: true, data: { verb: msg.verb, steps: msg.steps }, browser: "running", pid: 4242 }) + "\n");
    });
  });
  await new Promise<void>((r) => server.listen(path.join(dir, "run", "brixel", `${key}.sock`), r));
  t.after(() => server.close());
  const steps = [
    ["wait", "1"],
    ["fill", "#f", 'ü ✓ "x"'],
  ];
  for (const answer of answers) {
    frontAnswer = answer;
    seen.length = 0;
    const r = await runRaw(["--json", "--session", "fake", "--profile", profile, "batch"], env, { stdin: JSON.stringify(steps) });
    assert.equal(r.code, 0, r.stdout);
    assert.deepEqual(seen, ["front", "program"], answer);
    assert.deepEqual(r.report.data, { verb: "batch", steps });
    assert.equal(r.report.lifecycle.daemonPid, 4242);
  }
});
