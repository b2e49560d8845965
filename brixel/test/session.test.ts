// What a session keeps between runs: tabs, dialogs, frames; batches, cancellation, crashes, close.
import assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { after, before, test } from "node:test";
import { alive, browserPids, page, serve, session, waitGone, type Site } from "./harness.js";

let site: Site;

const DIALOGS = page(`
  <button type="button" id="confirm" onclick="document.getElementById('out').textContent = 'confirmed ' + confirm('Proceed with the order?')">Confirm</button>
  <button type="button" id="prompt" onclick="document.getElementById('out').textContent = 'name ' + prompt('Your name?', 'anon')">Prompt</button>
  <div id="out">none</div>`);

const OUTER = page(`
  <h1>Outer page</h1>
  <iframe id="inner" title="Inner frame" src="/inner" width="400" height="200"></iframe>`);
const INNER = page(
  `<h2>Inside</h2><button type="button" onclick="document.getElementById('r').textContent='inner clicked'">Inner button</button><p id="r">waiting</p>`,
  "Inner",
);

const COUNTER =
  page(`<button type="button" id="inc" onclick="const c=document.getElementById('count'); c.textContent = +c.textContent + 1">Inc</button><div id="count">0</div>
  <button type="button" id="make" onclick="const p=document.createElement('p'); p.id='appear'; p.textContent='here'; document.body.append(p)">Make</button>
  <input id="field">`);

before(async () => {
  site = await serve({
    "/one": page("<h1>Page one</h1>", "One"),
    "/two": page("<h1>Page two</h1>", "Two"),
    "/dialogs": DIALOGS,
    "/outer": OUTER,
    "/inner": INNER,
    "/counter": COUNTER,
    "/alert": page(`<script>alert("Welcome alert")</script><p id="after">loaded</p>`),
  });
});
after(() => site.close());

test("tabs: open, list, switch and close", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/one")]);
  const created = await s.ok(["tab", "new", site.url("/two")]);
  assert.equal(created.tab, "t2");
  assert.equal(created.title, "Two");
  const list = (await s.ok(["tab"])).tabs;
  assert.deepEqual(
    list.map((x: any) => [x.id, x.title, x.active]),
    [
      ["t1", "One", false],
      ["t2", "Two", true],
    ],
  );
  assert.match((await s.ok(["snapshot"])).snapshot, /Page two/);
  await s.ok(["tab", "t1"]);
  assert.match((await s.ok(["snapshot"])).snapshot, /Page one/);
  const closed = await s.ok(["tab", "close", "t2"]);
  assert.equal(closed.closed, "t2");
  assert.equal(closed.tabs.length, 1);
  assert.match(await s.fails(["tab", "t7"]), /no tab "t7"/);
  // Closing the last tab leaves a blank one, so the session always has a page.
  const last = await s.ok(["tab", "close"]);
  assert.equal(last.tabs.length, 1);
  assert.equal(last.tabs[0].url, "about:blank");
});

test("dialogs stay open across runs until answered", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/dialogs")]);
  assert.deepEqual(await s.ok(["dialog", "status"]), { open: false });
  const clicked = await s.ok(["click", "#confirm"]);
  assert.deepEqual(clicked.dialog, { type: "confirm", message: "Proceed with the order?" });
  const status = await s.ok(["dialog", "status"]);
  assert.equal(status.open, true);
  assert.equal(status.message, "Proceed with the order?");
  assert.match(await s.fails(["snapshot"]), /a confirm dialog is open; answer it with "dialog accept"/);
  await s.ok(["dialog", "accept"]);
  assert.equal((await s.ok(["get", "text", "#out"])).text, "confirmed true");

  await s.ok(["click", "#confirm"]);
  await s.ok(["dialog", "dismiss"]);
  assert.equal((await s.ok(["get", "text", "#out"])).text, "confirmed false");

  const prompted = await s.ok(["click", "#prompt"]);
  assert.equal(prompted.dialog.type, "prompt");
  assert.equal((await s.ok(["dialog", "status"])).defaultValue, "anon");
  await s.ok(["dialog", "accept", "Grace"]);
  assert.equal((await s.ok(["get", "text", "#out"])).text, "name Grace");
  assert.match(await s.fails(["dialog", "accept"]), /no dialog is open/);

  // A dialog during loading ends the open, which reports it.
  const opened = await s.ok(["open", site.url("/alert")]);
  assert.deepEqual(opened.dialog, { type: "alert", message: "Welcome alert" });
  await s.ok(["dialog", "accept"]);
  assert.equal((await s.ok(["get", "text", "#after"])).text, "loaded");
});

test("frames: their content is listed under the iframe, acts by ref, and frame switches into it", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/outer")]);
  const outer = await s.ok(["snapshot"]);
  assert.match(outer.snapshot, /^- iframe "Inner frame" \[ref=e\d+\]:\n {2}- heading "Inside" \[level=2\] \[ref=e\d+\]$/m);
  const viaMain = /button "Inner button" \[ref=(e\d+)\]/.exec(outer.snapshot)![1]!;
  await s.ok(["click", viaMain]);
  assert.match((await s.ok(["snapshot", "-i"])).snapshot, /^- iframe "Inner frame" \[ref=e\d+\]\n- button "Inner button"/m);

  const frameRef = /iframe "Inner frame" \[ref=(e\d+)\]/.exec(outer.snapshot)![1]!;
  await s.ok(["frame", `@${frameRef}`]);
  const inner = await s.ok(["snapshot"]);
  assert.doesNotMatch(inner.snapshot, /Outer page/);
  assert.match(inner.snapshot, /- paragraph \[ref=e\d+\]: inner clicked/);
  // Selectors now apply inside the frame.
  assert.equal((await s.ok(["get", "text", "#r"])).text, "inner clicked");
  await s.ok(["frame", "main"]);
  assert.match((await s.ok(["snapshot", "-d", "1"])).snapshot, /Outer page/);
  assert.match(await s.fails(["get", "text", "#r"], { env: { BRIXEL_DEFAULT_TIMEOUT: "300" } }), /timed out/);
  await s.ok(["frame", "#inner"]);
  assert.equal((await s.ok(["get", "text", "#r"])).text, "inner clicked");
  await s.ok(["frame", "main"]);
  assert.match(await s.fails(["frame", "h1"]), /is not a frame/);
});

test("batch runs steps in one session; --bail stops at the first failure", async (t) => {
  // The failing step fails at once (a selector that cannot parse), so the good steps keep the
  // usual time-out however busy the machine is.
  const s = session(t);
  const steps = (bad: boolean) =>
    JSON.stringify([["open", site.url("/counter")], ["click", "#inc"], ...(bad ? [["click", "div[[["]] : []), ["fill", "#field", "after"]]);
  const bailed = await s.run(["batch", "--json", "--bail"], { stdin: steps(true) });
  assert.notEqual(bailed.code, 0);
  assert.equal(bailed.report.success, false);
  assert.match(bailed.report.error, /^step 3 \(click\) failed: .*invalid selector/);
  assert.deepEqual(
    bailed.report.data.results.map((r: any) => [r.step, r.verb, r.success]),
    [
      [1, "open", true],
      [2, "click", true],
      [3, "click", false],
    ],
  );
  assert.equal((await s.ok(["get", "value", "#field"])).value, "", "the step after the failure did not run");

  const all = await s.run(["batch", "--json"], { stdin: steps(true) });
  assert.equal(all.code, 0, all.stdout);
  assert.equal(all.report.data.failed, 1);
  assert.equal(all.report.data.completed, 3);
  assert.equal((await s.ok(["get", "value", "#field"])).value, "after");

  const good = await s.ok(["batch", "--json", "--bail"], { stdin: steps(false) });
  assert.equal(good.completed, 3);
  assert.equal(good.results[0].data.url, site.url("/counter"));
});

test("a run killed by its caller cancels its action; the daemon stays usable", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/counter")]);
  const pid = s.daemonPid()!;
  let runPid = 0;
  const killed = s.run(["batch", "--json"], {
    stdin: JSON.stringify([
      ["click", "#inc"],
      ["wait", "1500"],
      ["click", "#inc"],
    ]),
    onSpawn: (child) => {
      runPid = child;
    },
  });
  // Once the first step shows on the page, the batch is inside its wait: kill the run there.
  for (let i = 0; i < 6000 && (await s.ok(["get", "text", "#count"])).text !== "1"; i++) await new Promise((r) => setTimeout(r, 20));
  process.kill(runPid, "SIGKILL");
  assert.equal((await killed).code, null, "killed by a signal");
  // Past the time the wait would have ended: the last step must not have happened.
  await new Promise((r) => setTimeout(r, 1800));
  assert.equal((await s.ok(["get", "text", "#count"])).text, "1");
  assert.equal(s.daemonPid(), pid, "same daemon");

  // A wait for a selector is dropped too: when the element shows up later, nothing follows.
  const waiting = s.run(["batch", "--json"], {
    env: { BRIXEL_DEFAULT_TIMEOUT: "30000" },
    stdin: JSON.stringify([
      ["click", "#inc"],
      ["wait", "#appear"],
      ["click", "#inc"],
    ]),
    onSpawn: (child) => {
      runPid = child;
    },
  });
  for (let i = 0; i < 6000 && (await s.ok(["get", "text", "#count"])).text !== "2"; i++) await new Promise((r) => setTimeout(r, 20));
  process.kill(runPid, "SIGKILL");
  await waiting;
  await s.ok(["click", "#make"]);
  await s.ok(["wait", "#appear"]);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal((await s.ok(["get", "text", "#count"])).text, "2");
  await s.ok(["click", "#inc"]);
  assert.equal((await s.ok(["get", "text", "#count"])).text, "3");
});

test("a crashed browser is restarted by the next run; close ends daemon and browser", async (t) => {
  const s = session(t);
  const first = await s.run(["open", site.url("/one")], { globals: ["--json", "--headed", "--session", s.name, "--profile", s.profile] });
  assert.equal(first.code, 0, first.stdout);
  const daemon = s.daemonPid()!;
  const browsers = browserPids(s.profile);
  assert.ok(browsers.length > 0, "a browser runs with the session's profile");
  for (const p of browsers) {
    try {
      process.kill(p, "SIGKILL");
    } catch {
      /* already gone */
    }
  }
  for (const p of browsers) await waitGone(p, 120_000);

  const again = await s.run(["open", site.url("/two")]);
  assert.equal(again.code, 0, again.stdout);
  assert.equal(again.report.lifecycle.browser, "relaunched");
  assert.equal(again.report.lifecycle.daemonPid, daemon);
  assert.equal(again.report.data.title, "Two");

  const closed = await s.ok(["close"]);
  assert.equal(closed.closed, true);
  assert.ok(await waitGone(daemon, 120_000), "the daemon ended");
  const left = browserPids(s.profile);
  for (const p of left) await waitGone(p, 120_000);
  assert.deepEqual(browserPids(s.profile), []);

  const fresh = await s.run(["open", site.url("/one")]);
  assert.equal(fresh.report.lifecycle.daemon, "started");
  assert.notEqual(fresh.report.lifecycle.daemonPid, daemon);
  assert.equal(alive(daemon), false);
});

test("runs that start at the same time share one daemon", async (t) => {
  const s = session(t);
  const runs = await Promise.all([1, 2, 3].map(() => s.run(["tab"])));
  for (const r of runs) assert.equal(r.code, 0, r.stdout);
  const pids = new Set(runs.map((r) => r.report.lifecycle.daemonPid));
  assert.equal(pids.size, 1);
  // Only the same user can reach the daemon: a private folder and an owner-only socket.
  const dir = path.join(s.env.XDG_RUNTIME_DIR!, "brixel");
  assert.equal(fs.statSync(dir).mode & 0o777, 0o700);
  const sockets = fs.readdirSync(dir).filter((f) => f.endsWith(".sock"));
  assert.equal(sockets.length, 1);
  assert.equal(fs.statSync(path.join(dir, sockets[0]!)).mode & 0o777, 0o600);
});

test("a daemon killed outright is replaced by the next run, and its browser goes with it", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/one")]);
  const old = s.daemonPid()!;
  const oldBrowsers = browserPids(s.profile);
  process.kill(old, "SIGKILL");
  assert.ok(await waitGone(old, 120_000));
  for (const p of oldBrowsers) assert.ok(await waitGone(p, 120_000), "the browser ends with its daemon");
  const next = await s.run(["open", site.url("/two")]);
  assert.equal(next.code, 0, next.stdout);
  assert.equal(next.report.lifecycle.daemon, "started");
  assert.notEqual(next.report.lifecycle.daemonPid, old);
  assert.equal(next.report.data.title, "Two");
});

test("a run that comes while the session closes gets a fresh session", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/one")]);
  const old = s.daemonPid()!;
  const closing = s.run(["close"]);
  await new Promise((r) => setTimeout(r, 30));
  const opened = await s.run(["open", site.url("/two")]);
  assert.equal((await closing).code, 0);
  assert.equal(opened.code, 0, opened.stdout);
  assert.equal(opened.report.data.title, "Two");
  assert.notEqual(opened.report.lifecycle.daemonPid, old);
});

test("a session left unused past the idle limit ends with its browser", async (t) => {
  const s = session(t, { BRIXEL_IDLE_TIMEOUT: "2" });
  await s.ok(["open", site.url("/one")]);
  const daemon = s.daemonPid()!;
  const browsers = browserPids(s.profile);
  assert.ok(browsers.length > 0);
  assert.ok(await waitGone(daemon, 120_000), "the idle daemon ended");
  for (const p of browsers) assert.ok(await waitGone(p, 120_000), "its browser ended");
  const next = await s.run(["tab"]);
  assert.equal(next.report.lifecycle.daemon, "started");
});
