// What a run gets across to its session's daemon: arguments and input as given, relative paths
// from its own folder; and, through the native front, how it fails when the daemon does.
import assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { after, before, test } from "node:test";
import { page, PROGRAM, serve, session, type Site } from "./harness.js";

let site: Site;
before(async () => {
  site = await serve({
    "/form": page(`<input id="field"><button type="button" id="inc" onclick="const c=document.getElementById('count'); c.textContent = +c.textContent + 1">Inc</button><div id="count">0</div>`),
  });
});
after(() => site.close());

const frontOnly = PROGRAM ? false : "needs BRIXEL_TEST_PROGRAM (the native front)";

test("arguments and input arrive as given, and a relative profile is taken from the run's folder", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/form")]);
  const daemon = s.daemonPid();
  const relative = { globals: ["--json", "--session", s.name, "--profile", "./profile/../profile"], cwd: s.dir };
  const texts = ["", "-x --json", "héllo ✓ 日本語 \"quoted\" $HOME; `echo hi` \\ \t end"];
  for (const text of texts) {
    await s.ok(["fill", "#field", text], relative);
    const r = await s.run(["get", "value", "#field"], relative);
    assert.equal(r.report.data.value, text, JSON.stringify(text));
    assert.equal(r.report.lifecycle.daemon, "running");
    assert.equal(r.report.lifecycle.daemonPid, daemon);
  }
  const stdin = JSON.stringify([["fill", "#field", "batch ✓ ünïcode 🙂"], ["get", "value", "#field"]]);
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
  for (let i = 0; i < 200 && (await s.ok(["get", "text", "#count"])).text !== count; i++) await new Promise((r) => setTimeout(r, 20));
}

test("the front forwards a run to its daemon; a daemon that dies meanwhile gives the program's report", { skip: frontOnly }, async (t) => {
  const s = session(t);
  const cases: [string[], string][] = [
    [["--json"], '{"success":false,"error":"the session daemon ended before answering"}\n'],
    [["--max-output", "20"], 'error: the session daemon ended before answering\n{"success":false,"error":"the session daemon ended before answering","truncated":true}\n'],
  ];
  for (const [globals, expected] of cases) {
    await s.ok(["open", site.url("/form")]);
    const before = (await s.ok(["get", "text", "#count"])).text as string;
    let runPid = 0;
    const run = s.run(["batch", "--json"], {
      globals: [...globals, "--session", s.name, "--profile", s.profile],
      stdin: JSON.stringify([["click", "#inc"], ["wait", "60000"]]),
      onSpawn: (pid) => { runPid = pid; },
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
  t.after(() => { try { process.kill(daemon, "SIGCONT"); } catch { /* gone */ } });
  const r = await s.run(["tab"]);
  assert.equal(r.code, 1);
  assert.deepEqual(r.report, { success: false, error: "the session daemon stopped answering" });
  process.kill(daemon, "SIGCONT");
  const again = await s.run(["tab"]);
  assert.equal(again.code, 0, again.stdout);
  assert.equal(again.report.lifecycle.daemonPid, daemon);
});
