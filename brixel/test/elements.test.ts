// Element and page verbs against real Chromium.
import assert from "node:assert/strict";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { after, before, test } from "node:test";
import { page, serve, session, type Site } from "./harness.js";

let site: Site;

const FORM = page(`
  <form id="f" onsubmit="event.preventDefault(); document.getElementById('log').textContent = 'submitted ' + document.getElementById('name').value">
    <label>Name <input id="name" type="text"></label>
    <label>Notes <textarea id="notes"></textarea></label>
    <label>Size <select id="size"><option value="s">Small</option><option value="m">Medium</option><option value="l">Large</option></select></label>
    <label><input type="checkbox" id="news"> Newsletter</label>
    <button type="button" id="go" onclick="this.dataset.n = (+(this.dataset.n||0)) + 1; document.getElementById('log').textContent = 'clicked ' + this.dataset.n">Go</button>
    <button type="button" id="twice" ondblclick="document.getElementById('log').textContent = 'double'">Twice</button>
    <span id="hover" onmouseover="this.textContent = 'hovered'">Hover me</span>
  </form>
  <div id="log">idle</div>
  <div style="height:3000px"></div>
  <button type="button" id="far" onclick="document.getElementById('log').textContent='far'">Far away</button>`);

const LOCATORS = page(`
  <button type="button" onclick="document.getElementById('out').textContent='saved'">Save</button>
  <p>Some unique words</p>
  <label for="mail">Mail address</label><input id="mail">
  <input placeholder="Search here" id="q">
  <img alt="Company logo" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="10" height="10">
  <span title="Tooltip text">titled</span>
  <input type="checkbox" data-testid="opt-in">
  <div id="out"></div>`);

const LATER = page(`
  <div id="slot"></div>
  <script>setTimeout(() => { const b = document.createElement('button'); b.id = 'late'; b.textContent = 'Late'; document.getElementById('slot').append(b); }, 600);</script>
  <div style="height:4000px;width:4000px">tall</div>`);

const BLINK = page(`
  <button type="button" id="hide" onclick="const b = document.getElementById('blink'); b.hidden = true; setTimeout(() => { b.hidden = false; }, 1500)">Hide briefly</button>
  <button type="button" id="blink" onclick="document.getElementById('log').textContent = 'blinked'">Blink</button>
  <div id="log">idle</div>`);

const UPLOAD = page(`
  <input type="file" id="file" multiple onchange="document.getElementById('names').textContent = [...this.files].map(f => f.name + ':' + f.size).join(',')">
  <button type="button" id="pick" onclick="document.getElementById('file').click()">Pick</button>
  <div id="names"></div>`);

const RERENDER = page(`
  <div id="app"></div>
  <shadow-card></shadow-card>
  <script>
    let n = 0;
    function render() { document.getElementById('app').innerHTML = '<button onclick="n++; render()">Count</button><p id="c">' + n + '</p>'; }
    render();
    customElements.define('shadow-card', class extends HTMLElement {
      constructor() { super(); this.attachShadow({ mode: 'open' }).innerHTML = '<button onclick="this.textContent = \\'pressed\\'">Inside shadow</button>'; }
    });
  </script>`);

before(async () => {
  site = await serve({ "/form": FORM, "/loc": LOCATORS, "/later": LATER, "/blink": BLINK, "/upload": UPLOAD, "/rerender": RERENDER });
});
after(() => site.close());

function refOf(snapshot: string, pattern: string): string {
  const m = new RegExp(`${pattern}.*?\\[ref=(e\\d+)\\]`).exec(snapshot);
  assert.ok(m, `no ${pattern} in\n${snapshot}`);
  return m[1]!;
}

test("click, fill, type, select, check, get, press and insert text by ref", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/form")]);
  const snap: string = (await s.ok(["snapshot", "-i"])).snapshot;
  const name = refOf(snap, 'textbox "Name"');
  const notes = refOf(snap, 'textbox "Notes"');
  const size = refOf(snap, 'combobox "Size"');
  const news = refOf(snap, 'checkbox "Newsletter"');
  const go = refOf(snap, 'button "Go"');

  // Every accepted ref form, and arguments that look like options.
  await s.ok(["click", `@${go}`]);
  await s.ok(["click", go]);
  await s.ok(["click", `- button "Go" [ref=${go}]`]);
  assert.equal((await s.ok(["get", "text", "#log"])).text, "clicked 3");

  await s.ok(["fill", `@${name}`, "-n"]);
  await s.ok(["type", `@${name}`, "ils"]);
  assert.equal((await s.ok(["get", "value", `@${name}`])).value, "-nils");
  await s.ok(["fill", `@${name}`, ""]);
  assert.equal((await s.ok(["get", "value", `@${name}`])).value, "");
  await s.ok(["fill", `@${notes}`, "line one\nline two"]);
  assert.equal((await s.ok(["get", "value", "#notes"])).value, "line one\nline two");

  assert.deepEqual((await s.ok(["select", `@${size}`, "m"])).selected, ["m"]);
  assert.deepEqual((await s.ok(["select", `@${size}`, "Large"])).selected, ["l"], "by visible label");
  assert.equal((await s.ok(["get", "value", `@${size}`])).value, "l");
  assert.match(await s.fails(["select", `@${size}`, "Huge"]), /no option with that value or label/);

  await s.ok(["check", `@${news}`]);
  assert.match((await s.ok(["snapshot", "-i"])).snapshot, new RegExp(`checkbox "Newsletter" \\[checked\\] \\[ref=${news}\\]`));
  await s.ok(["uncheck", `@${news}`]);
  assert.doesNotMatch((await s.ok(["snapshot", "-i"])).snapshot, /\[checked\]/);

  // Keys go to the focused element: insert text, then Enter submits the form.
  await s.ok(["fill", `@${name}`, "Ada"]);
  await s.ok(["keyboard", "inserttext", " Lovelace ✓"]);
  await s.ok(["press", "Enter"]);
  assert.equal((await s.ok(["get", "text", "#log"])).text, "submitted Ada Lovelace ✓");
  assert.match(await s.fails(["press", "NoSuchKey"]), /unknown key "NoSuchKey"/);

  await s.ok(["dblclick", "#twice"]);
  assert.equal((await s.ok(["get", "text", "#log"])).text, "double");
  await s.ok(["hover", "#hover"]);
  assert.equal((await s.ok(["get", "text", "#hover"])).text, "hovered");

  const farSnap: string = (await s.ok(["snapshot", "-i"])).snapshot;
  await s.ok(["scrollintoview", `@${refOf(farSnap, 'button "Far away"')}`]);
  const scrolled = await s.ok(["scroll", "down", "0"]);
  assert.ok(scrolled.scrollY > 1000, `scrollY ${scrolled.scrollY}`);

  assert.match(await s.fails(["click", "@e9999"]), /unknown ref @e9999/);
  assert.match(await s.fails(["click", "   "]), /target .* is required/);
});

test("refs that left the page fail at once; a selector that matches nothing fails within the time-out", async (t) => {
  const s = session(t, { BRIXEL_DEFAULT_TIMEOUT: "700" });
  await s.ok(["open", site.url("/form")]);
  const go = refOf((await s.ok(["snapshot", "-i"])).snapshot, 'button "Go"');
  await s.ok(["open", site.url("/loc")]);
  assert.match(await s.fails(["click", `@${go}`]), new RegExp(`ref @${go} is no longer on the page`));
  assert.match(await s.fails(["click", "#nothing"]), /timed out after 700ms waiting for selector "#nothing"/);
  assert.match(await s.fails(["wait", "#nothing"]), /timed out after 700ms/);
  assert.match(await s.fails(["click", "div[[["]), /invalid selector/);
});

test("a ref whose element is hidden for a while is waited for, then acted on", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/blink")]);
  const snap: string = (await s.ok(["snapshot", "-i"])).snapshot;
  await s.ok(["click", `@${refOf(snap, 'button "Hide briefly"')}`]);
  await s.ok(["click", `@${refOf(snap, 'button "Blink"')}`]);
  assert.equal((await s.ok(["get", "text", "#log"])).text, "blinked");
});

test("find acts through each semantic locator", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/loc")]);
  await s.ok(["find", "role", "button Save", "click"]);
  assert.equal((await s.ok(["find", "text", "Some unique", "text"])).text, "Some unique words");
  assert.equal((await s.ok(["get", "text", "#out"])).text, "saved");
  await s.ok(["find", "label", "Mail address", "fill", "a@b.c"]);
  assert.equal((await s.ok(["find", "label", "Mail address", "value"])).value, "a@b.c");
  await s.ok(["find", "placeholder", "Search here", "type", "kittens"]);
  assert.equal((await s.ok(["get", "value", "#q"])).value, "kittens");
  await s.ok(["find", "alt", "Company logo", "hover"]);
  assert.equal((await s.ok(["find", "title", "Tooltip text", "text"])).text, "titled");
  await s.ok(["find", "testid", "opt-in", "check"]);
  assert.match((await s.ok(["snapshot", "-i"])).snapshot, /checkbox \[checked\]/);
  await s.ok(["find", "testid", "opt-in", "uncheck"]);
  await s.ok(["find", "role", "textbox Mail address", "focus"]);
  await s.ok(["keyboard", "inserttext", "!"]);
  assert.equal((await s.ok(["get", "value", "#mail"])).value, "a@b.c!");
  assert.match(
    await s.fails(["find", "role", "button Nonexistent", "click"], { env: { BRIXEL_DEFAULT_TIMEOUT: "500" } }),
    /timed out after 500ms/,
  );
});

test("wait for a selector or a time, scroll, and take screenshots", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/later")]);
  const waited = await s.ok(["wait", "#late"]);
  assert.equal(waited.found, true);
  assert.equal((await s.ok(["wait", "50"])).waited, 50);
  const down = await s.ok(["scroll", "down", "700"]);
  assert.equal(down.scrollY, 700);
  const right = await s.ok(["scroll", "right"]);
  assert.equal(right.scrollX, 300);
  assert.equal((await s.ok(["scroll", "up", "200"])).scrollY, 500);

  const shot = await s.ok(["screenshot"]);
  assert.ok(path.isAbsolute(shot.path) && shot.path.startsWith(s.profile), shot.path);
  const png = fs.readFileSync(shot.path);
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  const full = await s.ok(["screenshot", "--full"]);
  assert.equal(full.full, true);
  // A full-page image of a 4000px page is taller than the 800px viewport.
  const height = (f: string) => fs.readFileSync(f).readUInt32BE(20);
  assert.equal(height(shot.path), 800);
  assert.ok(height(full.path) >= 4000, `height ${height(full.path)}`);
});

test("upload sets files on a file input, or through the file chooser a button opens", async (t) => {
  const s = session(t);
  const a = path.join(s.dir, "a.txt");
  const b = path.join(s.dir, "b b.txt");
  fs.writeFileSync(a, "hello");
  fs.writeFileSync(b, "hi");
  await s.ok(["open", site.url("/upload")]);
  const up = await s.ok(["upload", "#file", a, b]);
  assert.deepEqual(up.files, [a, b]);
  assert.equal((await s.ok(["get", "text", "#names"])).text, "a.txt:5,b b.txt:2");
  await s.ok(["upload", "#pick", b]);
  assert.equal((await s.ok(["get", "text", "#names"])).text, "b b.txt:2");
  // A relative name is the caller's: it resolves against the folder the command ran in, not the
  // daemon's, which started elsewhere.
  const rel = await s.ok(["upload", "#file", "a.txt"], { cwd: s.dir });
  assert.deepEqual(rel.files, [a]);
  assert.equal((await s.ok(["get", "text", "#names"])).text, "a.txt:5");
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), "brixel-elsewhere-"));
  t.after(() => fs.rmSync(elsewhere, { recursive: true, force: true }));
  assert.match(await s.fails(["upload", "#file", "a.txt"], { cwd: elsewhere }), /upload file not found/);
  assert.match(await s.fails(["upload", "#file", path.join(s.dir, "missing.txt")]), /upload file not found/);
  assert.match(await s.fails(["upload", "#file", s.dir]), /not a regular file/);
});

test("a ref follows its element through a re-render and reaches into shadow DOM", async (t) => {
  const s = session(t);
  await s.ok(["open", site.url("/rerender")]);
  const snap: string = (await s.ok(["snapshot", "-i"])).snapshot;
  const count = refOf(snap, 'button "Count"');
  const shadow = refOf(snap, 'button "Inside shadow"');
  // Each click replaces the button with a new element of the same role and name.
  await s.ok(["click", count]);
  await s.ok(["click", count]);
  assert.equal((await s.ok(["get", "text", "#c"])).text, "2");
  await s.ok(["click", shadow]);
  assert.match((await s.ok(["snapshot", "-i"])).snapshot, /button "pressed"/);
});
