// The browser commands through the real app: the page's invoke runs brixel beside ulmio-app,
// which drives a real Chromium against pages served here on 127.0.0.1.
import assert from "node:assert/strict";
import {
  existsSync, mkdirSync, readFileSync, readdirSync, realpathSync, statSync, symlinkSync, writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { alive, appPidOf, descendantsOf, startApp, waitFor } from "./lib/webdriver.mjs";

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), "fixtures", "browser");
// Every answer of a browser command fits in 13,000 bytes of JSON; larger snapshots come in pages
// of at most 10,500 bytes of text.
const BUDGET = 13000;
const PAGE_BYTES = 10500;

/** Serves the fixture pages on 127.0.0.1 at an ephemeral port. */
async function serveFixtures() {
  const server = createServer((req, res) => {
    const name = new URL(req.url, "http://x").pathname.slice(1);
    const file = join(FIXTURES, name);
    if (!/^[\w.-]+$/.test(name) || !existsSync(file)) {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not found");
      return;
    }
    const type = extname(name) === ".html" ? "text/html; charset=utf-8" : "application/octet-stream";
    res.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, base: `http://127.0.0.1:${server.address().port}` };
}

function cmdline(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean);
  } catch {
    return [];
  }
}

function statFields(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}

const startTime = (pid) => statFields(pid)?.[19] ?? null;

function environ(pid) {
  try {
    return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  } catch {
    return [];
  }
}

/**
 * The processes of the app's browser session: Chromium, whose command line names the profile
 * directory, the brixel daemon (it names itself "brixel-daemon SESSION" and inherited this test's
 * data directory from the app), and all their descendants. Each entry keeps its start time, so
 * that a reused pid is not taken for a survivor.
 */
function sessionProcesses(profile) {
  const ourData = `XDG_DATA_HOME=${process.env.XDG_DATA_HOME}`;
  const roots = new Set();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    const argv = cmdline(pid);
    if (argv.some((arg) => arg.includes(profile))) roots.add(pid);
    else if (argv[0]?.startsWith("brixel-daemon") && environ(pid).includes(ourData)) roots.add(pid);
  }
  const pids = new Set(roots);
  for (const root of roots) for (const child of descendantsOf(root)) pids.add(child);
  return [...pids].map((pid) => ({ pid, start: startTime(pid), argv: cmdline(pid) }));
}

function survivors(procs) {
  return procs.filter((p) => alive(p.pid) && startTime(p.pid) === p.start);
}

function describeProcs(procs) {
  return procs.map((p) => `${p.pid}: ${p.argv.join(" ").slice(0, 160)}`).join("\n");
}

/** The ref of the snapshot line with this role and name. */
function refOf(snapshot, role, name) {
  const line = snapshot.split("\n").find((l) => l.includes(`${role} "${name}"`) && /\[ref=e\d+\]/.test(l));
  assert.ok(line, `no ${role} "${name}" with a ref in:\n${snapshot}`);
  return { ref: line.match(/\[ref=(e\d+)\]/)[1], line: line.trim() };
}

/** The app's browser profile: the folder "browser-profile" in its data directory. */
function profileDir() {
  const data = process.env.XDG_DATA_HOME;
  const dir = readdirSync(data).find((d) => existsSync(join(data, d, "browser-profile")));
  assert.ok(dir, "the app made its browser profile in the data directory");
  return realpathSync(join(data, dir, "browser-profile"));
}

/**
 * After an app run whose checks failed half-way: gives the session's processes the time that the
 * exit check gives them, then ends, by pid, whatever would outlive the test run.
 */
async function endLeftovers(profile, procs) {
  const end = Date.now() + 30000;
  while (survivors(procs).length > 0 && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
  for (const p of [...survivors(procs), ...sessionProcesses(profile)]) {
    try {
      process.kill(p.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

function pngSize(path) {
  const bytes = readFileSync(path);
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "a PNG file");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), bytes: bytes.length };
}

describe("browser commands through the app", () => {
  let driver, session, server, base, app, profile;

  /** An IPC call that must succeed; its value. */
  async function ok(command, args = {}) {
    const answer = await session.invoke(command, args);
    assert.equal(answer.ok, true, `${command} ${JSON.stringify(args)} failed: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  /** An IPC call that must fail; its error text. */
  async function fails(command, args = {}) {
    const answer = await session.invoke(command, args);
    assert.equal(answer.ok, false, `${command} ${JSON.stringify(args)} succeeded: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  async function snapshotText(opts) {
    const value = await ok("browser_snapshot", opts ? { opts } : {});
    assert.equal(typeof value.data?.snapshot, "string", JSON.stringify(value));
    return value.data.snapshot;
  }

  before(async () => {
    ({ server, base } = await serveFixtures());
    ({ driver, session } = await startApp());
    app = appPidOf(driver);
    profile = profileDir();
  });

  after(async () => {
    // When a check failed half-way, the app may still run: close it the way a user would.
    const left = profile ? sessionProcesses(profile) : [];
    if (app && alive(app)) await session?.closeWindow().catch(() => {});
    await session?.end();
    await driver?.stop();
    server?.close();
    if (profile) await endLeftovers(profile, left);
  });

  it("answers argument errors before any browser process starts", async () => {
    const long = (n, head = "") => head + "x".repeat(n - head.length);
    const cases = [
      ["browser_open", { url: "ftp://example.org/" }, "Only http(s) URLs are allowed: ftp://example.org/"],
      ["browser_open", { url: "file:///etc/hostname" }, "Only http(s) URLs are allowed: file:///etc/hostname"],
      ["browser_open", { url: "HTTPS://127.0.0.1/" }, "Only http(s) URLs are allowed: HTTPS://127.0.0.1/"],
      ["browser_open", { url: " http://127.0.0.1/" }, "Only http(s) URLs are allowed:  http://127.0.0.1/"],
      ["browser_open", { url: long(2001, "https://") }, "url too long: 2001 chars (max 2000)"],
      ["browser_click", { target: "" }, "target (ref or selector) is required"],
      ["browser_click", { target: "é".repeat(251) }, "target too long: 502 chars (max 500)"],
      ["browser_fill", { target: "e1", text: long(5001) }, "text too long: 5001 chars (max 5000)"],
      ["browser_get_text", { target: "" }, "target (ref or selector) is required"],
      ["browser_press", { key: long(65) }, "key too long: 65 chars (max 64)"],
      ["browser_keyboard_insert", { text: long(5001) }, "text too long: 5001 chars (max 5000)"],
      ["browser_wait", {}, "provide milliseconds or selector"],
      ["browser_wait", { milliseconds: 30001 }, "max 30000ms"],
      ["browser_scroll", { direction: "Down" }, "direction must be up, down, left, or right"],
      ["browser_scroll", { direction: "down", pixels: 50001 }, "pixels too large"],
      ["browser_frame", { selector: "" }, 'selector (or "main") is required'],
      ["browser_dialog", { action: "Accept" }, "action must be accept, dismiss, or status"],
      ["browser_find", { locator: "css", value: "#x", action: "click" },
        'locator must be one of ["role", "text", "label", "placeholder", "alt", "title", "testid"]'],
      ["browser_find", { locator: "label", value: "Name", action: "fill" }, "fill/type require `text`"],
      ["browser_upload", { target: "e1", files: [] }, "upload requires 1-10 files"],
      ["browser_upload", { target: "e1", files: ["docs/a.pdf"] }, "file path must be absolute: docs/a.pdf"],
      ["browser_tab", { action: "switch" }, "switch requires a tab id (t1, t2…)"],
      ["browser_tab", { action: "List" }, "action must be list, new, switch, or close"],
      ["browser_tab", { action: "new", target: "javascript:alert(1)" },
        "Only http(s) URLs are allowed: javascript:alert(1)"],
      ["browser_snapshot", { opts: { depth: 0 } }, "depth must be between 1 and 20"],
      ["browser_snapshot", { opts: [true] }, "invalid args `opts` for command `browser_snapshot`: " +
        "invalid length 1, expected struct SnapshotOpts with 6 elements"],
      ["browser_snapshot", { opts: { depth: 21, page: 2 } }, "depth must be between 1 and 20"],
      ["browser_snapshot", { opts: { page: 2 } },
        "no paginated snapshot cached — take a fresh snapshot (page 1) first"],
      ["browser_diff_snapshot", { selector: long(501) }, "selector too long: 501 chars (max 500)"],
      ["browser_batch", { steps: [] }, "batch requires at least one step"],
      ["browser_batch", { steps: Array.from({ length: 51 }, () => ({ verb: "press", key: "Tab" })) },
        "batch limited to 50 steps"],
      ["browser_batch", { steps: [{ verb: "scroll", direction: "sideways" }] },
        "scroll direction must be up/down/left/right"],
      ["browser_batch", { steps: [{ verb: "wait" }] }, "wait needs milliseconds or selector"],
      ["browser_batch", { steps: [{ verb: "open", url: "http://127.0.0.1/" }, { verb: "click", target: "" }] },
        "target (ref or selector) is required"],
      // The argument reader's own texts.
      ["browser_click", {},
        "invalid args `target` for command `browser_click`: command browser_click missing required key target"],
      ["browser_wait", { milliseconds: -1 },
        "invalid args `milliseconds` for command `browser_wait`: invalid value: integer `-1`, expected u32"],
      ["browser_batch", { steps: [{ verb: "Click", target: "@e1" }] },
        "invalid args `steps` for command `browser_batch`: unknown variant `Click`, expected one of `open`, `click`, " +
        "`fill`, `type`, `press`, `scroll`, `wait`, `select`, `insert`, `check`, `uncheck`, `scrollintoview`, `frame`"],
      ["browser_batch", { steps: [{ verb: "click", target: null }] },
        "invalid args `steps` for command `browser_batch`: invalid type: null, expected a string"],
      ["browser_reload", {}, "Command browser_reload not found"],
    ];
    const wrong = [];
    for (const [command, args, text] of cases) {
      const answer = await session.invoke(command, args);
      if (answer.ok || answer.value !== text) {
        wrong.push(`${command} ${JSON.stringify(args).slice(0, 80)}: ${JSON.stringify(answer)}`);
      }
    }
    assert.deepEqual(wrong, [], "every case answers its error text");

    // Nothing ran: no daemon or browser uses the profile, and there was nothing to cancel.
    assert.deepEqual(await ok("browser_cancel_active"), { success: true, cancelled: false });
    assert.equal(describeProcs(sessionProcesses(profile)), "");
  });

  it("opens a page, snapshots it whole and skips opening the page already shown", async () => {
    const url = `${base}/form.html`;
    const opened = await ok("browser_open", { url });
    assert.equal(opened.success, true);
    assert.equal(opened.data.url, url);
    assert.equal(opened.data.title, "Sign-up form");
    assert.equal(opened.lifecycle, undefined, "diagnostics are dropped");
    const procs = sessionProcesses(profile);
    assert.ok(procs.some((p) => p.argv[0] === "brixel-daemon ulmio-main"),
      `a session daemon runs:\n${describeProcs(procs)}`);
    assert.ok(procs.some((p) => p.argv.some((a) => a.includes(profile))), "a browser runs with the app's profile");

    const snap = await ok("browser_snapshot");
    assert.equal(snap.page, undefined, "a small snapshot is not paged");
    const text = snap.data.snapshot;
    for (const line of ['heading "Welcome"', 'textbox "Name"', 'checkbox "I agree"', 'button "Greet"', "nobody yet"]) {
      assert.ok(text.includes(line), `${line} in:\n${text}`);
    }
    const { ref } = refOf(text, "textbox", "Name");
    assert.equal(snap.data.refs[ref].role, "textbox", "a whole snapshot keeps its refs");

    // Options: only the interactive elements of the form.
    const form = await snapshotText({ interactive: true, selector: "#signup" });
    assert.deepEqual(form.split("\n").map((l) => l.replace(/ \[ref=e\d+\]/, "").trim()),
      ['- textbox "Name"', '- checkbox "I agree"', '- button "Send"']);
    assert.equal(await snapshotText([true, false, false, null, "#signup", null]), form, "the options as a list");

    // Typed state survives an open of the same page (another fragment, letter case, end slash).
    await ok("browser_fill", { target: `@${ref}`, text: "kept" });
    for (const again of [`${url}#top`, `${url}/`, url.replace("form.html", "FORM.html")]) {
      assert.deepEqual(await ok("browser_open", { url: again }), {
        success: true,
        skipped: true,
        reason: "already at this url; preserving page state",
        url: again,
      });
    }
    assert.equal((await ok("browser_get_value", { target: "#name" })).data.value, "kept");

    // Another query is another page: it loads, and the field starts empty.
    const other = await ok("browser_open", { url: `${url}?fresh=1` });
    assert.equal(other.skipped, undefined);
    assert.equal((await ok("browser_get_value", { target: "#name" })).data.value, "");

    // An open that fails (nothing listens there) keeps the last URL that did open, so opening that
    // one again is skipped, although the tab now shows the browser's error page.
    const closedPort = await new Promise((resolve) => {
      const probe = createServer().listen(0, "127.0.0.1", () => {
        const { port } = probe.address();
        probe.close(() => resolve(port));
      });
    });
    await fails("browser_open", { url: `http://127.0.0.1:${closedPort}/` });
    assert.equal((await ok("browser_open", { url: `${url}?fresh=1` })).skipped, true);
    assert.match((await ok("browser_get_text", { target: "body" })).data.text, /refused/);
    await ok("browser_open", { url: `${url}?fresh=2` });
  });

  it("acts on elements by the refs of a snapshot, in each way of writing a ref", async () => {
    const text = await snapshotText();
    const name = refOf(text, "textbox", "Name");
    const agree = refOf(text, "checkbox", "I agree");
    const greet = refOf(text, "button", "Greet");
    const out = text.split("\n").find((l) => l.includes("nobody yet")).match(/\[ref=(e\d+)\]/)[1];

    const longest = "é".repeat(2500); // 5,000 bytes, the most a text may have
    await ok("browser_fill", { target: name.ref, text: longest });
    assert.equal((await ok("browser_get_value", { target: "#name" })).data.value, longest);
    const filled = await ok("browser_fill", { target: name.ref, text: "Ada Lovelace" }); // bare eN
    assert.equal(filled.success, true);
    assert.equal((await ok("browser_get_value", { target: ` ${name.ref} ` })).data.value, "Ada Lovelace");
    await ok("browser_check", { target: agree.line }); // a whole snapshot line
    await ok("browser_click", { target: greet.line });
    assert.equal((await ok("browser_get_text", { target: `@${out}` })).data.text, "Hello, Ada Lovelace");

    const after = await snapshotText();
    assert.match(after, /checkbox "I agree" \[checked\]/);
    assert.ok(after.includes("Hello, Ada Lovelace"));

    // A ref that was never handed out fails in brixel, and the page is unchanged.
    const error = await fails("browser_click", { target: "@e99999" });
    assert.match(error, /e99999/);
    assert.equal((await ok("browser_get_text", { target: "#out" })).data.text, "Hello, Ada Lovelace");
  });

  it("presses keys and inserts text at the focus", async () => {
    await ok("browser_fill", { target: "#name", text: "Grace" });
    await ok("browser_click", { target: "#name" });
    const pressed = await ok("browser_press", { key: "Enter" });
    assert.equal(pressed.data.key, "Enter");
    assert.equal((await ok("browser_get_text", { target: "#out" })).data.text, "Sent by Grace (agreed)");

    const notes = refOf(await snapshotText(), "textbox", "Notes");
    await ok("browser_click", { target: notes.ref });
    await ok("browser_keyboard_insert", { text: "héllo wörld ✓ 日本" });
    await ok("browser_press", { key: "End" });
    await ok("browser_keyboard_insert", { text: "!" });
    assert.equal((await ok("browser_get_value", { target: notes.ref })).data.value, "héllo wörld ✓ 日本!");
    await ok("browser_press", { key: "Control+a" });
    await ok("browser_press", { key: "Backspace" });
    assert.equal((await ok("browser_get_value", { target: "#notes" })).data.value, "");
  });

  it("reports what changed since the last snapshot", async () => {
    await ok("browser_open", { url: `${base}/form.html?diff=1` });
    await snapshotText();
    await ok("browser_fill", { target: "#name", text: "Linus" });
    await ok("browser_click", { target: "#greet" });
    const diff = await ok("browser_diff_snapshot");
    assert.equal(diff.data.changed, true);
    const lines = diff.data.diff.split("\n");
    assert.ok(lines.some((l) => l.startsWith("-") && l.includes("nobody yet")), diff.data.diff);
    assert.ok(lines.some((l) => l.startsWith("+") && l.includes("Hello, Linus")), diff.data.diff);
    assert.ok(!lines.some((l) => l.includes("Welcome")), "unchanged lines are not listed");

    const same = await ok("browser_diff_snapshot");
    assert.equal(same.data.changed, false, JSON.stringify(same));
  });

  it("waits for an element that appears later, and gives up on one that never does", async () => {
    await ok("browser_click", { target: "#later" });
    const waited = await ok("browser_wait", { selector: "#late" });
    assert.equal(waited.success, true);
    assert.equal((await ok("browser_get_text", { target: "#late" })).data.text, "Arrived late");
    assert.equal((await ok("browser_wait", { milliseconds: 100, selector: "#never" })).success, true,
      "milliseconds win over a selector");
    const error = await fails("browser_wait", { selector: "#never" });
    assert.match(error, /#never/);
  });

  it("scrolls the page", async () => {
    const down = await ok("browser_scroll", { direction: "down", pixels: 600 });
    assert.equal(down.data.scrollY, 600);
    const up = await ok("browser_scroll", { direction: "up", pixels: 200 });
    assert.equal(up.data.scrollY, 400);
    const byDefault = await ok("browser_scroll", { direction: "down" });
    assert.ok(byDefault.data.scrollY > 400, JSON.stringify(byDefault));
    await ok("browser_scroll", { direction: "up", pixels: 50000 });
    assert.equal((await ok("browser_scroll", { direction: "up", pixels: 0 })).data.scrollY, 0);
  });

  it("takes screenshots of the view and of the whole page into the profile", async () => {
    const view = await ok("browser_screenshot");
    const full = await ok("browser_screenshot", { full: true });
    for (const shot of [view, full]) {
      assert.ok(realpathSync(shot.data.path).startsWith(`${profile}/`), `${shot.data.path} lies in the profile`);
      assert.equal(statSync(shot.data.path).size, shot.data.bytes);
    }
    assert.equal(view.data.full, false);
    assert.equal(full.data.full, true);
    const v = pngSize(view.data.path);
    const f = pngSize(full.data.path);
    assert.ok(v.width > 0 && v.height > 0);
    assert.ok(Math.abs(f.width - v.width) < 50, `as wide as the view (${f.width}, ${v.width})`);
    assert.ok(f.height > v.height + 3000,
      `the whole 4000-pixel page (${f.height}) is taller than the view (${v.height})`);
    assert.notEqual(view.data.path, full.data.path);
  });

  it("pages a snapshot larger than one answer", async () => {
    const url = `${base}/long-list.html`;
    await ok("browser_open", { url });
    const first = await ok("browser_snapshot");
    const total = first.total_pages;
    assert.ok(total >= 2, JSON.stringify(first).slice(0, 300));
    const pages = [first];
    for (let n = 2; n <= total; n++) pages.push(await ok("browser_snapshot", { opts: { page: n } }));

    pages.forEach((page, i) => {
      const n = i + 1;
      assert.equal(page.page, n);
      assert.equal(page.total_pages, total);
      assert.equal(page.data.refs, undefined, "a paged snapshot drops its refs");
      assert.equal(page.data.url, url);
      assert.ok(Buffer.byteLength(page.data.snapshot) <= PAGE_BYTES, `page ${n} holds at most one page of text`);
      assert.ok(Buffer.byteLength(JSON.stringify(page)) <= BUDGET, `page ${n} fits one answer`);
      if (n < total) {
        assert.equal(page.note, `large snapshot split into ${total} pages; request page=${n + 1} for the next ` +
          "section — refs from every page stay valid until the next snapshot");
      } else {
        assert.equal(page.note, undefined, "the last page has no note");
      }
    });
    const joined = pages.map((p) => p.data.snapshot).join("");
    const items = [...joined.matchAll(/Item number (\d+) with some words/g)].map((m) => Number(m[1]));
    assert.deepEqual(items, Array.from({ length: 500 }, (_, i) => i), "every item once, in order, across the pages");

    // Refs of the last page act on the page.
    const last = pages.at(-1).data.snapshot.split("\n").find((l) => l.includes("Item number 499 "));
    assert.equal((await ok("browser_get_text", { target: last.trim() })).data.text, "Item number 499 with some words");

    assert.equal(await fails("browser_snapshot", { opts: { page: total + 1 } }),
      `page ${total + 1} out of range — snapshot has ${total} pages`);
    assert.equal((await ok("browser_snapshot", { opts: { page: 2 } })).page, 2, "the cache stays after an error");
    const again = await ok("browser_snapshot", { opts: { page: 0 } });
    assert.equal(again.page, 1, "page 0 takes a fresh snapshot");

    // Any other answer is held to the same budget: the list's whole text is cut.
    const text = await ok("browser_get_text", { target: "#items" });
    assert.equal(text.truncated, true);
    assert.ok(Buffer.byteLength(JSON.stringify(text)) <= BUDGET);
    assert.ok(text.data.text.startsWith("Item number 0 with some words"), text.data.text.slice(0, 100));

    // A small snapshot empties the cache of pages.
    await ok("browser_open", { url: `${base}/second.html` });
    assert.equal((await ok("browser_snapshot")).page, undefined);
    assert.equal(await fails("browser_snapshot", { opts: { page: 2 } }),
      "no paginated snapshot cached — take a fresh snapshot (page 1) first");
  });

  it("opens, lists, switches and closes tabs", async () => {
    const first = `${base}/form.html?tabs=1`;
    await ok("browser_open", { url: first });
    await ok("browser_fill", { target: "#name", text: "in the first tab" });
    const opened = await ok("browser_tab", { action: "new", target: `${base}/second.html` });
    assert.equal(opened.data.tabs.length, 2, JSON.stringify(opened));
    const second = opened.data.tabs.find((t) => t.active);
    assert.equal(second.title, "Second page");
    assert.equal((await ok("browser_get_text", { target: "#title" })).data.text, "The second page");

    const listed = await ok("browser_tab", { action: "list", target: "ignored" });
    assert.deepEqual(listed.data.tabs.map((t) => t.active), opened.data.tabs.map((t) => t.active));
    const firstTab = listed.data.tabs.find((t) => !t.active);

    await ok("browser_tab", { action: "switch", target: firstTab.id });
    assert.equal((await ok("browser_get_value", { target: "#name" })).data.value, "in the first tab");
    // Switching forgets the last URL, so opening the first page again really loads it.
    const reopened = await ok("browser_open", { url: first });
    assert.equal(reopened.skipped, undefined, JSON.stringify(reopened));
    assert.equal((await ok("browser_get_value", { target: "#name" })).data.value, "");

    const closed = await ok("browser_tab", { action: "close", target: second.id });
    assert.deepEqual(closed.data.tabs.map((t) => t.id), [firstTab.id]);
  });

  it("runs a batch, stopping at the first failing step unless told otherwise", async () => {
    await ok("browser_open", { url: `${base}/long-list.html?batch=1` });
    assert.ok((await ok("browser_snapshot")).total_pages > 1);
    const url = `${base}/form.html?batch=1`;
    const done = await ok("browser_batch", {
      steps: [
        { verb: "open", url },
        { verb: "fill", target: "#name", text: "Grace" },
        ["check", "#agree"],
        { verb: "click", target: "#greet" },
        { verb: "insert", text: "unused" },
      ],
    });
    assert.equal(done.data.total, 5);
    assert.equal(done.data.completed, 5);
    assert.equal(done.data.failed, 0);
    assert.equal((await ok("browser_get_text", { target: "#out" })).data.text, "Hello, Grace");
    // The batch's open counts as the last open, and the pages of the earlier snapshot are gone.
    assert.equal((await ok("browser_open", { url })).skipped, true);
    assert.equal(await fails("browser_snapshot", { opts: { page: 2 } }),
      "no paginated snapshot cached — take a fresh snapshot (page 1) first");

    const steps = [
      { verb: "fill", target: "#name", text: "first" },
      { verb: "click", target: "@e99999" },
      { verb: "fill", target: "#notes", text: "after the failure" },
    ];
    const bailed = await fails("browser_batch", { steps });
    assert.match(bailed, /^step 2 \(click\) failed: /);
    assert.equal((await ok("browser_get_value", { target: "#name" })).data.value, "first");
    assert.equal((await ok("browser_get_value", { target: "#notes" })).data.value, "", "no step after the failure ran");

    const all = await ok("browser_batch", { steps, bail: false });
    assert.equal(all.data.total, 3);
    assert.equal(all.data.failed, 1);
    assert.deepEqual(all.data.results.map((r) => r.success), [true, false, true]);
    assert.equal((await ok("browser_get_value", { target: "#notes" })).data.value, "after the failure");
  });

  it("selects, types, double-clicks, finds by locators and acts inside a frame", async () => {
    await ok("browser_open", { url: `${base}/widgets.html` });
    assert.deepEqual((await ok("browser_select", { target: "#colour", value: "g" })).data.selected, ["g"]);
    await ok("browser_select", { target: "#colour", value: "Blue" }); // an option's label
    assert.equal((await ok("browser_get_value", { target: "#colour" })).data.value, "b");

    await ok("browser_type", { target: "#search", text: "ulm" });
    assert.equal((await ok("browser_get_value", { target: "#search" })).data.value, "ulm");
    assert.equal((await ok("browser_get_text", { target: "#typed" })).data.text, "3 keys", "typing sends key events");

    await ok("browser_dblclick", { target: "#twice" });
    assert.equal((await ok("browser_get_text", { target: "#twice" })).data.text, "Doubled");

    await ok("browser_find", { locator: "label", value: "Search", action: "fill", text: "found by label" });
    assert.equal((await ok("browser_get_value", { target: "#search" })).data.value, "found by label");
    await ok("browser_find",
      { locator: "placeholder", value: "Type to search", action: "fill", text: "by placeholder" });
    assert.equal((await ok("browser_get_value", { target: "#search" })).data.value, "by placeholder");

    const frame = await ok("browser_frame", { selector: "#inner" });
    assert.equal(frame.success, true);
    assert.equal((await ok("browser_get_text", { target: "#deep" })).data.text, "Inside the frame");
    await ok("browser_find", { locator: "role", value: "button Inner button", action: "click" });
    assert.equal((await ok("browser_get_text", { target: "button" })).data.text, "Pressed inside");
    await ok("browser_frame", { selector: "main" });
    assert.equal((await ok("browser_get_text", { target: "h1" })).data.text, "Widgets");
  });

  it("answers the page's dialogs", async () => {
    // One that comes up while the page loads.
    const loaded = await ok("browser_open", { url: `${base}/alert-on-load.html` });
    assert.deepEqual(loaded.data.dialog, { type: "alert", message: "Read this first" }, JSON.stringify(loaded));
    assert.equal((await session.invoke("browser_snapshot")).ok, false, "no snapshot while the dialog waits");
    assert.equal((await ok("browser_dialog", { action: "accept" })).data.accepted, true);
    assert.equal((await ok("browser_get_text", { target: "h1" })).data.text, "Behind the notice");

    // Ones that a click brings up.
    await ok("browser_open", { url: `${base}/widgets.html?dialogs=1` });
    const asked = await ok("browser_click", { target: "#city" });
    assert.ok(asked.data.dialog, `the click reports the dialog: ${JSON.stringify(asked)}`);
    const status = await ok("browser_dialog", { action: "status" });
    assert.equal(status.data.open, true);
    assert.equal(status.data.type, "prompt");
    assert.equal(status.data.message, "Your city?");
    assert.equal(status.data.defaultValue, "Ulm");
    const blocked = await session.invoke("browser_get_text", { target: "h1" });
    assert.equal(blocked.ok, false, "the page waits for the dialog");
    await ok("browser_dialog", { action: "accept", text: "Berlin" });
    assert.equal((await ok("browser_get_text", { target: "#answer" })).data.text, "City: Berlin");

    await ok("browser_click", { target: "#sure" });
    await ok("browser_dialog", { action: "dismiss", text: "not checked when dismissing".repeat(400) });
    assert.equal((await ok("browser_get_text", { target: "#answer" })).data.text, "Sure: false");
    assert.equal((await ok("browser_dialog", { action: "status" })).data.open, false);
  });

  it("uploads a granted file and refuses files outside the grants", async () => {
    const dir = join(process.env.HOME, "uploads");
    mkdirSync(dir, { recursive: true });
    const granted = join(dir, "granted.txt");
    const other = join(dir, "other.txt");
    writeFileSync(granted, "granted contents\n");
    writeFileSync(other, "not granted\n");
    symlinkSync(granted, join(dir, "link.txt"));

    const refused = [
      [[other], "upload path is not an allowed regular file"],
      [[dir], "upload path is not an allowed regular file"],
      [["uploads/granted.txt"], "file path must be absolute: uploads/granted.txt"],
    ];
    for (const [files, text] of refused) {
      assert.equal(await fails("browser_upload", { target: "#file", files }), text, JSON.stringify(files));
    }
    assert.match(await fails("browser_upload", { target: "#file", files: [join(dir, "missing.txt")] }),
      /^failed to resolve upload path: /);

    const canonical = (await ok("grant_file_access", { path: granted })).trim?.() ?? "";
    assert.equal(canonical, realpathSync(granted));
    const uploaded = await ok("browser_upload", { target: "#file", files: [join(dir, "link.txt")] });
    // The browser reads an upload later and by name, so it is handed a private copy of the file
    // as it was opened through the grant (the link resolved), under the file's own name.
    assert.equal(uploaded.data.files.length, 1);
    assert.match(uploaded.data.files[0], /\/upload-staging\/[^/]+\/granted\.txt$/, "the link is resolved to the granted file");
    assert.equal(readFileSync(uploaded.data.files[0], "utf8"), "granted contents\n");
    assert.equal((await ok("browser_get_text", { target: "#chosen" })).data.text, "granted.txt: granted contents");
    assert.equal(await fails("browser_upload", { target: "#file", files: [granted, other] }),
      "upload path is not an allowed regular file", "one file outside the grants refuses the whole upload");
  });

  /** Starts an IPC call from the page without waiting for it; its answer lands in window[slot]. */
  async function startInPage(command, args, slot) {
    await session.execute(
      `const [command, args, slot] = arguments;
       window[slot] = null;
       fetch("ipc://localhost/" + encodeURIComponent(command), { method: "POST", body: JSON.stringify(args) })
         .then(async (r) => { window[slot] = { ok: r.ok, value: JSON.parse(await r.text()) }; },
               (e) => { window[slot] = { ok: false, value: "fetch: " + e }; });
       return true;`,
      [command, args, slot],
    );
  }

  /** The app's brixel run whose arguments end in these. */
  const runOf = (...tail) =>
    waitFor(() => descendantsOf(app).find((pid) => {
      const argv = cmdline(pid);
      return argv.length > tail.length && tail.every((arg, i) => argv[argv.length - tail.length + i] === arg);
    }), `the app's brixel run of ${tail.join(" ")}`);

  it("runs browser commands side by side", async () => {
    await ok("browser_open", { url: `${base}/form.html?side=1` });
    await startInPage("browser_wait", { milliseconds: 5000 }, "__sideWait");
    await runOf("wait", "5000");
    // A read made meanwhile answers while the wait goes on.
    assert.equal((await ok("browser_get_text", { target: "h1" })).data.text, "Welcome");
    assert.equal(await session.execute("return window.__sideWait"), null, "the wait still runs");
    // The read was started last and has ended: there is nothing to cancel, and the wait runs on.
    assert.deepEqual(await ok("browser_cancel_active"), { success: true, cancelled: false });
    const waited = await waitFor(() => session.execute("return window.__sideWait"), "the wait to end", 30000);
    assert.equal(waited.ok, true, JSON.stringify(waited));
  });

  it("cancels a long wait, and the app goes on", async () => {
    const url = `${base}/form.html?cancel=1`;
    await ok("browser_open", { url });
    await startInPage("browser_wait", { milliseconds: 30000 }, "__longWait");
    const run = await runOf("wait", "30000");

    assert.deepEqual(await ok("browser_cancel_active"), { success: true, cancelled: true });
    const answer = await waitFor(() => session.execute("return window.__longWait"), "the cancelled wait to answer");
    assert.equal(answer.ok, false, JSON.stringify(answer));
    assert.match(answer.value, /^brixel wait failed \(None\): /);
    await waitFor(() => !alive(run), "the killed run to be gone");

    // The session still works, and the cancel forgot the last URL: the same open loads again.
    assert.equal((await ok("browser_get_text", { target: "h1" })).data.text, "Welcome");
    assert.equal((await ok("browser_open", { url })).skipped, undefined);
    assert.deepEqual(await ok("browser_cancel_active"), { success: true, cancelled: false });
  });

  it("ends the browser session on browser_close, and a later open starts a new one", async () => {
    const procs = sessionProcesses(profile);
    assert.ok(procs.length > 0);
    const closed = await ok("browser_close");
    assert.equal(closed.success, true);
    assert.equal(closed.data.closed, true);
    await waitFor(() => survivors(procs).length === 0, "the daemon and browser to end", 20000).catch((e) => {
      throw new Error(`${e.message}; still running:\n${describeProcs(survivors(procs))}`);
    });

    const url = `${base}/second.html`;
    assert.equal((await ok("browser_open", { url })).data.title, "Second page");
    assert.equal((await ok("browser_tab", { action: "list" })).data.tabs.length, 1, "a new session has one tab");
  });

  it("leaves no daemon or browser behind once the app window closes", async () => {
    const procs = sessionProcesses(profile);
    assert.ok(procs.length > 0, "the session runs before the window closes");
    await session.closeWindow().catch(() => {});
    await waitFor(() => !alive(app), "the app to exit");
    // The close at exit is started and not waited for; it finishes shortly after.
    await waitFor(() => survivors(procs).length === 0 && sessionProcesses(profile).length === 0,
      "the session's processes to end", 30000).catch((e) => {
      const left = [...survivors(procs), ...sessionProcesses(profile)];
      throw new Error(`${e.message}; still running:\n${describeProcs(left)}`);
    });
  });
});

describe("the browser profile across app runs", () => {
  let server, base;
  before(async () => ({ server, base } = await serveFixtures()));
  after(() => server?.close());

  /** One run of the app: `fn` gets a call that must succeed; then the window closes as a user closes it. */
  async function appRun(fn) {
    const { driver, session } = await startApp();
    let profile;
    let procs = [];
    try {
      const app = appPidOf(driver);
      profile = profileDir();
      await fn(async (command, args = {}) => {
        const answer = await session.invoke(command, args);
        assert.equal(answer.ok, true, `${command} ${JSON.stringify(args)} failed: ${JSON.stringify(answer.value)}`);
        return answer.value;
      });
      procs = sessionProcesses(profile);
      await session.closeWindow().catch(() => {});
      await waitFor(() => !alive(app), "the app to exit");
      await waitFor(() => survivors(procs).length === 0, "the browser session to end", 30000);
    } finally {
      await session.end();
      await driver.stop();
      if (profile) await endLeftovers(profile, procs);
    }
  }

  it("keeps a site's cookies and storage from one run of the app to the next", async () => {
    const url = `${base}/remember.html`;
    await appRun(async (ok) => {
      await ok("browser_open", { url });
      assert.equal((await ok("browser_get_text", { target: "#cookie" })).data.text, "cookie: none");
      await ok("browser_click", { target: "#remember" });
      assert.equal((await ok("browser_get_text", { target: "#cookie" })).data.text, "cookie: ada");
    });
    await appRun(async (ok) => {
      await ok("browser_open", { url });
      assert.equal((await ok("browser_get_text", { target: "#cookie" })).data.text, "cookie: ada");
      assert.equal((await ok("browser_get_text", { target: "#stored" })).data.text, "stored: ada");
    });
  });
});
