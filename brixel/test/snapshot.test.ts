// Snapshots against real Chromium: the listing, each option, large pages, diffs and capping.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { page, serve, session, type Site } from "./harness.js";

let site: Site;

const MAIN = page(`
  <h1>Welcome</h1>
  <p>Plain <b>words</b> here.</p>
  <nav><ul><li><a href="/docs">Docs</a></li><li><a href="/about">About us</a></li></ul></nav>
  <div style="display:none"><button>Hidden button</button></div>
  <div aria-hidden="true">Secret words</div>
  <section aria-label="Deep"><div><ul><li><ul><li><span>Nested leaf</span></li></ul></li></ul></div></section>
  <form id="form">
    <label>Email <input id="email" type="email" placeholder="you@example.org"></label>
    <label><input type="checkbox" id="agree"> I agree</label>
    <button type="button">Send</button>
  </form>
  <details><summary>More</summary>Folded text</details>
  <div onclick="void 0">Card</div>
  <div tabindex="0"><h2>Panel</h2><a href="/x">Panel link</a></div>`);

const BIG = page(Array.from({ length: 500 }, (_, i) => `<button type="button">Item number ${i}</button>`).join("\n"));

const GROWING = page(`
  <ul id="list"><li>First</li></ul>
  <button type="button" onclick="const li=document.createElement('li');li.textContent='Added row';document.getElementById('list').append(li)">Add</button>`);

const TRAP = page(`<button type="button">Chrome not found</button><p>No Chrome installed, run brixel install</p>`);

before(async () => {
  site = await serve({ "/": MAIN, "/big": BIG, "/grow": GROWING, "/trap": TRAP });
});
after(() => site.close());

const refsIn = (text: string): string[] => [...text.matchAll(/\[ref=(e\d+)\]/g)].map((m) => m[1]!);

test("snapshot lists the page with refs and honours -i, -u, -c, -d and -s", async (t) => {
  const s = session(t);
  const opened = await s.run(["open", site.url("/")]);
  assert.equal(opened.code, 0, opened.stdout);
  assert.equal(opened.report.lifecycle.daemon, "started");
  assert.equal(opened.report.data.title, "Test page");

  const full = await s.ok(["snapshot"]);
  const text: string = full.snapshot;
  assert.match(text, /^- heading "Welcome" \[level=1\] \[ref=e\d+\]$/m);
  assert.match(text, /- paragraph \[ref=e\d+\]: Plain words here\./);
  assert.match(text, /- link "Docs" \[ref=e\d+\]/);
  assert.match(text, /- textbox "Email" \[ref=e\d+\]/);
  assert.match(text, /- checkbox "I agree" \[ref=e\d+\]/);
  assert.match(text, /- button "Send" \[ref=e\d+\]/);
  assert.match(text, /Nested leaf/);
  assert.doesNotMatch(text, /Hidden button|Secret words|Folded text/);
  assert.doesNotMatch(text, /\/url:/);
  // Every listed ref is in the map and the map holds nothing else.
  assert.deepEqual(refsIn(text).sort(), Object.keys(full.refs).sort());
  const sendRef = /- button "Send" \[ref=(e\d+)\]/.exec(text)![1]!;
  assert.deepEqual(full.refs[sendRef], { role: "button", name: "Send" });

  const interactive: string = (await s.ok(["snapshot", "-i"])).snapshot;
  const lines = interactive.split("\n");
  assert.deepEqual(
    lines.map((l) => l.replace(/ \[ref=e\d+\]/, "")),
    [
      '- link "Docs"',
      '- link "About us"',
      '- textbox "Email"',
      '- checkbox "I agree"',
      '- button "Send"',
      '- button "More"',
      '- clickable "Card"',
      "- clickable",
      '- link "Panel link"',
    ],
  );
  assert.equal(Object.keys((await s.ok(["snapshot", "-i"])).refs).length, 9, "refs of the listed elements only");
  // A focusable wrapper lists its content instead of swallowing it into a name.
  assert.match(text, /^- clickable \[ref=e\d+\]:\n {2}- heading "Panel" \[level=2\] \[ref=e\d+\]$/m);
  // Refs stay the same for the same elements across snapshots.
  assert.match(interactive, new RegExp(`button "Send" \\[ref=${sendRef}\\]`));

  const urls: string = (await s.ok(["snapshot", "-u"])).snapshot;
  assert.match(urls, /- link "Docs" \[ref=e\d+\]:\n\s+- \/url: http:\/\/127\.0\.0\.1:\d+\/docs/);

  const compact: string = (await s.ok(["snapshot", "-c"])).snapshot;
  assert.ok(compact.split("\n").length < text.split("\n").length);
  assert.doesNotMatch(compact, /^\s*- list \[ref=e\d+\]:$/m, "unnamed lists are folded away");
  assert.match(compact, /- link "About us"/);

  const shallow: string = (await s.ok(["snapshot", "-d", "1"])).snapshot;
  assert.ok(
    shallow.split("\n").every((l) => l.startsWith("- ")),
    shallow,
  );
  assert.doesNotMatch(shallow, /Nested leaf/);
  const deeper: string = (await s.ok(["snapshot", "-d", "3"])).snapshot;
  assert.match(deeper, /^ {4}- /m);
  assert.doesNotMatch(deeper, /^ {6}- /m);

  const scoped = await s.ok(["snapshot", "-s", "#form"]);
  assert.match(scoped.snapshot, /^- form \[ref=e\d+\]:/);
  assert.match(scoped.snapshot, /textbox "Email"/);
  assert.doesNotMatch(scoped.snapshot, /Welcome/);
  // An element from an earlier, wider snapshot is still usable by its ref.
  await s.ok(["click", `@${sendRef}`]);

  const missing = await s.fails(["snapshot", "-s", "#no-such-thing"], { env: { BRIXEL_DEFAULT_TIMEOUT: "500" } });
  assert.match(missing, /timed out after 500ms/);
});

test("a page of 500 elements gives a snapshot over 13,000 bytes; --max-output caps the report", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/big")]);
  const r = await s.run(["snapshot", "-i"], { globals: ["--json", "--session", s.name, "--profile", s.profile, "--max-output", "50000"] });
  assert.equal(r.code, 0);
  const text: string = r.report.data.snapshot;
  assert.ok(Buffer.byteLength(text) > 13_000, `snapshot of ${Buffer.byteLength(text)} bytes`);
  assert.equal(text.split("\n").length, 500);
  assert.equal(Object.keys(r.report.data.refs).length, 500);
  assert.match(text, /- button "Item number 499" \[ref=e\d+\]$/);

  const capped = await s.run(["snapshot"], { globals: ["--json", "--session", s.name, "--profile", s.profile, "--max-output", "5000"] });
  assert.equal(capped.code, 0);
  const line = capped.stdout.trim().split("\n").pop()!;
  assert.ok(Buffer.byteLength(line) <= 5000, `report of ${Buffer.byteLength(line)} bytes`);
  assert.equal(capped.report.truncated, true);
  assert.match(capped.report.data.snapshot, /^- button "Item number 0"/);
  assert.match(capped.report.data.snapshot, /…\[truncated\]$/);
});

test("diff snapshot shows what changed since the previous snapshot", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/grow")]);
  const first = await s.ok(["diff", "snapshot"]);
  assert.equal(first.baseline, true);
  const snap = await s.ok(["snapshot"]);
  const add = /button "Add" \[ref=(e\d+)\]/.exec(snap.snapshot)![1]!;
  await s.ok(["click", add]);
  const d = await s.ok(["diff", "snapshot"]);
  assert.equal(d.changed, true);
  assert.equal(d.added, 1);
  assert.equal(d.removed, 0);
  assert.match(d.diff, /^\+ {3}- listitem \[ref=e\d+\]: Added row$/m);
  assert.doesNotMatch(d.diff, /button "Add"/, "unchanged lines keep their refs and are not reported");
  const again = await s.ok(["diff", "snapshot", "--selector", "#list"]);
  assert.equal(again.baseline, false);
  const none = await s.ok(["diff", "snapshot", "--selector", "#list"]);
  assert.equal(none.changed, false);
  assert.equal(none.diff, "");
});

test("page text never reaches an error message", async (t) => {
  const s = session(t, { BRIXEL_DEFAULT_TIMEOUT: "800" });
  await s.ok(["open", site.url("/trap")]);
  const snap = await s.ok(["snapshot"]);
  assert.match(snap.snapshot, /Chrome not found/, "page text is data");
  const button = /button "Chrome not found" \[ref=(e\d+)\]/.exec(snap.snapshot)![1]!;
  const errors = [
    await s.fails(["get", "value", `@${button}`]),
    await s.fails(["fill", `@${button}`, "x"]),
    await s.fails(["click", "#absent"]),
    await s.fails(["click", "text=Chrome not found >> nth=5"]),
    await s.fails(["select", "p", "x"]),
  ];
  for (const e of errors) assert.doesNotMatch(e.toLowerCase(), /chrome not found|no chrome installed|brixel install/, e);
  assert.match(errors[2]!, /timed out after 800ms waiting for selector "#absent"/);
});
