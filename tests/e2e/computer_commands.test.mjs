// The computer commands through the real app: the page's invoke runs the real vantor beside
// ulmio-app against the GTK test application on this private desktop (accessibility bus and
// openbox started here; Xvfb and D-Bus come from the test's wrapper).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { alive, appPath, appPidOf, descendantsOf, startApp, waitFor } from "./lib/webdriver.mjs";

const BIN = dirname(appPath());
const VANTOR = join(BIN, "vantor");
const TESTAPP = join(BIN, "vantor-testapp");
const BUDGET = 13000;

/** The lines of the page value's listing and the reference of the first line that matches. */
function refOf(snapshot, pattern) {
  const line = snapshot.split("\n").find((l) => pattern.test(l));
  assert.ok(line, `no line matches ${pattern} in:\n${snapshot.slice(0, 2000)}`);
  return line.match(/\[ref=(c\d+)\]$/)[1];
}

function cmdline(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean);
  } catch {
    return [];
  }
}

/** The running vantor children of the app whose first argument is `verb`. */
function vantorRuns(app, verb) {
  return descendantsOf(app).filter((pid) => {
    const argv = cmdline(pid);
    return argv[0] === VANTOR && argv[1] === verb && alive(pid);
  });
}

describe("computer commands through the real app and vantor", { timeout: 240000 }, () => {
  let driver;
  let session;
  let app;
  let target; // pid of the test application
  const helpers = [];
  const log = join(process.env.ULMIO_E2E_DIR, `computer-testapp-${process.pid}.log`);

  const call = async (command, args = {}) => session.invoke(command, args);
  const ok = async (command, args = {}) => {
    const answer = await call(command, args);
    assert.equal(answer.ok, true, `${command} ${JSON.stringify(args)} failed: ${JSON.stringify(answer.value)}`);
    assert.ok(JSON.stringify(answer.value).length <= BUDGET + 64);
    return answer.value;
  };
  const logged = () => (existsSync(log) ? readFileSync(log, "utf8") : "");

  before(async () => {
    // GTK applications reach the accessibility bus only when nothing switches it off.
    delete process.env.NO_AT_BRIDGE;
    delete process.env.GTK_A11Y;
    helpers.push(spawn("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"], { stdio: "ignore" }));
    helpers.push(spawn("openbox", ["--sm-disable"], { stdio: "ignore" }));
    // vantor opens applications by their desktop entry, found below XDG_DATA_HOME.
    const apps = join(process.env.XDG_DATA_HOME, "applications");
    mkdirSync(apps, { recursive: true });
    writeFileSync(join(apps, "ulmio-computer-testapp.desktop"),
      "[Desktop Entry]\nType=Application\nName=Computer Test App\n" +
      `Exec=${TESTAPP} --log ${log} --rows 5 --options 400 --count-presses\nTerminal=false\n`);
    ({ driver, session } = await startApp());
    app = appPidOf(driver);
  });

  after(async () => {
    if (target) {
      try { process.kill(target, "SIGCONT"); process.kill(target, "SIGTERM"); } catch { /* gone */ }
    }
    if (app && alive(app)) await session?.closeWindow().catch(() => {});
    await session?.end();
    await driver?.stop();
    for (const helper of helpers) helper.kill();
  });

  it("refuses bad arguments and stale references before vantor starts", async () => {
    const cases = [
      ["computer_snapshot", { page: 2 }, "no paginated snapshot cached — take a fresh snapshot (page 1) first"],
      ["computer_type", { text: "x" }, "no target app yet — call open_app first (or pass pid)"],
      ["computer_click", { target: "@c0" }, "no snapshot yet — call computer_snapshot first"],
      ["computer_diff", {}, "no snapshot to diff against — take a snapshot first"],
      ["computer_open_app", { identifier: "../bin/sh" }, 'Invalid application identifier: "../bin/sh"'],
      ["computer_scroll", { deltaY: 51 }, "scroll delta too large (max 50 lines)"],
    ];
    for (const [command, args, error] of cases) {
      const answer = await call(command, args);
      assert.equal(answer.ok, false, command);
      assert.equal(answer.value, error);
    }
    assert.deepEqual(await ok("computer_cancel_active"), { cancelled: false, success: true });
  });

  it("opens the application, snapshots it, clicks a referenced button and sees the label change", async () => {
    const opened = await ok("computer_open_app", { identifier: "Computer Test App" });
    assert.equal(opened.success, true);
    assert.ok(opened.pid > 0);
    target = opened.pid;
    // The application's widgets reach the accessibility bus a moment after its window shows.
    const first = await waitFor(async () => {
      const answer = await call("computer_snapshot");
      return answer.ok && answer.value.snapshot.includes('push-button "Press Me"') ? answer.value : null;
    }, "the test application's widgets", 60000);
    assert.equal(first.pid, target);
    assert.equal(first.page, 1);
    assert.ok(!("app_note" in first));
    const button = refOf(first.snapshot, /^- push-button "Press Me" \[ref=c\d+\]$/);
    const status = refOf(first.snapshot, /^- label "Status: ready" \[ref=c\d+\]$/);

    const clicked = await ok("computer_click", { target: `@${button}` });
    assert.equal(clicked.success, true);
    await waitFor(() => logged().includes("button clicked"), "the click in the application's log", 60000);

    const diff = await waitFor(async () => {
      const value = await ok("computer_diff");
      return value.diff.includes("Status: pressed 1") ? value : null;
    }, "the label change in the difference", 60000);
    const lines = diff.diff.split("\n");
    assert.ok(lines.includes('+ label "Status: pressed 1"'), diff.diff);
    assert.ok(lines.includes(`- label "Status: ready" [ref=${status}]`), diff.diff);
    assert.equal(diff.changed, lines.length);

    // The reference still names the same button: a second click lands on it.
    await ok("computer_click", { target: button, ax: true });
    await waitFor(() => logged().split("button clicked").length === 3, "the second click", 60000);
  });

  it("fills an entry and reads the text back in the next snapshot", async () => {
    const before = await ok("computer_snapshot");
    const entry = refOf(before.snapshot, /^- text \[ref=c\d+\]$/);
    await ok("computer_fill", { target: entry, text: "héllo wörld" });
    await waitFor(() => logged().includes("entry text: héllo wörld"), "the entry's change in the log", 60000);
    const after = await ok("computer_snapshot");
    assert.ok(after.snapshot.split("\n").includes(`- text "héllo wörld" [ref=${entry}]`), after.snapshot.slice(0, 1500));
    // Unchanged on a second look, with the full first page all the same.
    const again = await ok("computer_snapshot");
    assert.equal(again.unchanged, true);
    assert.equal(again.snapshot, after.snapshot);
  });

  it("serves a listing longer than one page in pages that keep their references", async () => {
    const first = await ok("computer_snapshot", { pid: target });
    assert.ok(first.total_pages >= 2, `only ${first.total_pages} page(s) for ${first.element_count} elements`);
    // Nothing changed since the last test, so the first page says so instead of naming page 2.
    assert.equal(first.unchanged, true);
    const pages = [first];
    for (let n = 2; n <= first.total_pages; n += 1) pages.push(await ok("computer_snapshot", { page: n }));
    if (pages.length > 2) {
      assert.equal(pages[1].note, `large snapshot split into ${first.total_pages} pages; request page=3 ` +
        "for the next section — refs from every page stay valid until the next snapshot");
    }
    const refs = pages.flatMap((p) => p.snapshot.split("\n").filter(Boolean).map((l) => l.match(/\[ref=c(\d+)\]$/)[1]));
    assert.deepEqual(refs.map(Number), [...Array(first.element_count).keys()]);
    assert.ok(!("note" in pages.at(-1)));
    const beyond = await call("computer_snapshot", { page: first.total_pages + 1 });
    assert.equal(beyond.value, `page ${first.total_pages + 1} out of range — snapshot has ${first.total_pages} pages`);
    // References past the snapshot or that do not parse click nothing.
    const clicks = logged().split("button clicked").length;
    const past = await call("computer_click", { target: `@c${first.element_count}` });
    assert.equal(past.value, `ref c${first.element_count} not found — snapshot has ${first.element_count} elements; take a fresh snapshot`);
    const bad = await call("computer_fill", { target: "C5", text: "x" });
    assert.equal(bad.value, 'invalid ref: "C5" — expected @cN from the snapshot');
    assert.equal(logged().split("button clicked").length, clicks);
    // An element of the last page is as good a target as one of the first.
    const option = refOf(pages.at(-1).snapshot, /^- check-box "Option \d+" \[ref=c\d+\]$/);
    await ok("computer_click", { target: option, ax: true });
  });

  it("cancels a slow command: only its helper dies, and the snapshot is dropped", async () => {
    // A stopped application answers no accessibility call, so its traversal hangs.
    process.kill(target, "SIGSTOP");
    try {
      await session.executeAsync(
        `window.__slow = fetch("ipc://localhost/computer_snapshot", { method: "POST", body: "{}" })
           .then(async (r) => ({ ok: r.ok, value: JSON.parse(await r.text()) }));
         return true;`);
      const [helper] = await waitFor(() => {
        const runs = vantorRuns(app, "traverse");
        return runs.length ? runs : null;
      }, "the traversal's vantor process", 60000);
      // The helper shows in /proc a moment before the runner records it: until then a cancel
      // finds nothing to kill, and the stopped application keeps the helper waiting meanwhile.
      await waitFor(async () => (await ok("computer_cancel_active")).cancelled, "a cancel that kills the helper", 60000);
      const slow = await session.executeAsync("return await window.__slow;");
      assert.equal(slow.ok, false);
      assert.match(slow.value, /^vantor failed \(exit None\): /);
      await waitFor(() => !alive(helper), "the killed helper to be reaped", 60000);
    } finally {
      process.kill(target, "SIGCONT");
    }
    assert.deepEqual(await call("computer_click", { target: "c0" }).then((a) => a.value),
      "no snapshot yet — call computer_snapshot first");
    assert.deepEqual(await ok("computer_cancel_active"), { cancelled: false, success: true });
    // The current target survives the cancel.
    const fresh = await ok("computer_snapshot");
    assert.equal(fresh.pid, target);
    assert.deepEqual(vantorRuns(app, "traverse"), []);
  });
});
