// The pure parts: line diffs, report capping, ref parsing, the command line, safe messages.
import assert from "node:assert/strict";
import { test } from "node:test";
import { diffLines } from "../src/diff.js";
import { parseCommandLine } from "../src/options.js";
import { capReport, type Report } from "../src/report.js";
import { echo, safeMessage } from "../src/result.js";
import { refOfTarget } from "../src/session.js";

test("diffLines reports added and removed lines", () => {
  const cases: [string, string, string, number, number][] = [
    ["a\nb\nc", "a\nb\nc", "", 0, 0],
    ["a\nc", "a\nb\nc", "+ b", 1, 0],
    ["a\nb\nc", "a\nc", "- b", 0, 1],
    ["a\nb\nc", "a\nx\nc", "- b\n+ x", 1, 1],
    ["", "a\nb", "+ a\n+ b", 2, 0],
    ["a\nb", "", "- a\n- b", 0, 2],
    ["x\na\nb", "a\nb\ny", "- x\n+ y", 1, 1],
  ];
  for (const [before, after, text, added, removed] of cases) {
    assert.deepEqual(diffLines(before, after), { text, added, removed }, JSON.stringify([before, after]));
  }
});

test("diffLines stays correct in counts when the exact search would cost too much", () => {
  const before = Array.from({ length: 3000 }, (_, i) => `old ${i}`).join("\n");
  const after = Array.from({ length: 3000 }, (_, i) => (i % 2 ? `old ${i}` : `new ${i}`)).join("\n");
  const d = diffLines(before, after);
  assert.equal(d.added, 1500);
  assert.equal(d.removed, 1500);
});

test("capReport keeps small reports, then drops refs, then cuts the longest text", () => {
  const small: Report = { success: true, data: { snapshot: "x", refs: { e1: { role: "button", name: "Go" } } } };
  assert.deepEqual(capReport(small, 1000), small);
  assert.deepEqual(capReport(small, null), small);

  const refsOnly: Report = { success: true, data: { snapshot: "short", refs: Object.fromEntries(Array.from({ length: 100 }, (_, i) => [`e${i}`, { role: "link", name: `n${i}` }])) } };
  const noRefs = capReport(refsOnly, 500) as Record<string, any>;
  assert.equal(noRefs.truncated, true);
  assert.equal(noRefs.data.refs, undefined);
  assert.equal(noRefs.data.snapshot, "short");

  const big: Report = { success: true, data: { snapshot: "- line\n".repeat(5000), url: "http://a" } };
  const capped = capReport(big, 2000) as Record<string, any>;
  assert.ok(Buffer.byteLength(JSON.stringify(capped)) <= 2000);
  assert.match(capped.data.snapshot, /^- line\n- line/);
  assert.match(capped.data.snapshot, /…\[truncated\]$/);
  assert.equal(capped.data.url, "http://a");
});

test("refOfTarget accepts the ref forms and leaves selectors alone", () => {
  const cases: [string, string | null][] = [
    ["@e12", "e12"], ["e12", "e12"], [" e12 ", "e12"], ['- button "Go" [ref=e31]', "e31"],
    ["x [ref=e2] y [ref=e5]", "e5"], ["E12", null], ["e12a", null], ["#e12", null], ["e", null], ["[ref=z9]", null],
    ["x [ref=e2] y [ref=z9]", null], ["[ref=e4", null],
  ];
  for (const [target, ref] of cases) assert.equal(refOfTarget(target), ref, target);
});

test("parseCommandLine reads global options up to the verb only", () => {
  const r = parseCommandLine(["--json", "--session=s1", "--profile", "/p", "--max-output", "100", "fill", "--json", "-x"]);
  assert.ok(r.ok);
  assert.deepEqual(r.value, {
    options: { json: true, headed: false, session: "s1", profile: "/p", maxOutput: 100 },
    verb: "fill", args: ["--json", "-x"],
  });
  const bad: [string[], RegExp][] = [
    [["--session", "a/b", "tab"], /--session needs a name/],
    [["--session"], /--session needs a name/],
    [["--max-output", "0", "tab"], /--max-output needs a positive number/],
    [["--max-output", "ten", "tab"], /--max-output needs a positive number/],
    [["--profile", "", "tab"], /--profile needs a directory/],
    [["--json"], /no verb given/],
  ];
  for (const [argv, pattern] of bad) {
    const b = parseCommandLine(argv);
    assert.ok(!b.ok, argv.join(" "));
    assert.match(b.error, pattern);
  }
});

test("messages never carry the phrases that mean a missing browser", () => {
  assert.equal(echo("text=Chrome not found"), "(given text)");
  assert.equal(echo("#ok"), '"#ok"');
  assert.equal(safeMessage(new Error("locator.click: No Chrome installed here\nCall log: ...")), "browser action failed");
  assert.equal(safeMessage(new Error("Error: something <button>Pay</button> broke\nmore")), "something <…>Pay<…> broke");
});
