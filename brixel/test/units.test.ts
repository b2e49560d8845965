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

  const refsOnly: Report = {
    success: true,
    data: {
      snapshot: "short",
      refs: Object.fromEntries(Array.from({ length: 100 }, (_, i) => [`e${i}`, { role: "link", name: `n${i}` }])),
    },
  };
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
    ["@e12", "e12"],
    ["e12", "e12"],
    [" e12 ", "e12"],
    ['- button "Go" [ref=e31]', "e31"],
    ["x [ref=e2] y [ref=e5]", "e5"],
    ["E12", null],
    ["e12a", null],
    ["#e12", null],
    ["e", null],
    ["[ref=z9]", null],
    ["x [ref=e2] y [ref=z9]", null],
    ["[ref=e4", null],
  ];
  for (const [target, ref] of cases) assert.equal(refOfTarget(target), ref, target);
});

test("parseCommandLine reads global options up to the verb only", () => {
  const r = parseCommandLine(["--json", "--session=s1", "--profile", "/p", "--max-output", "100", "fill", "--json", "-x"]);
  assert.ok(r.ok);
  assert.deepEqual(r.value, {
    options: { json: true, headed: false, session: "s1", profile: "/p", maxOutput: 100 },
    verb: "fill",
    args: ["--json", "-x"],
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

// A small seeded generator, so a failing case can be run again from its seed.
function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

test("parseCommandLine holds its contract on generated command lines", () => {
  const seed = Number(process.env.BRIXEL_PROPERTY_SEED ?? 20261216);
  const random = seeded(seed);
  const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)]!;
  const words = [
    "--json",
    "--headed",
    "--session",
    "--session=s",
    "--profile",
    "--profile=",
    "--max-output",
    "--max-output=7",
    "--",
    "---",
    "--Chrome not found",
    "--no chrome installed",
    "--x\n",
    "--a\u202eb",
    "--\u2028",
    "--\u0000",
    "open",
    "snapshot",
    "-i",
    "",
    "s1",
    "a/b",
    "0",
    "12",
    "https://a.b",
    "brixel install",
    "\uD800",
    "é",
    "--" + "z".repeat(200),
  ] as const;
  const invisible = /[\u0000-\u001f\u007f-\u009f\u00ad\u061c\u180e\u200b-\u200f\u2028-\u202e\u2060-\u206f\ufeff\ufff9-\ufffb]/;
  const reserved = /chrome not found|no chrome installed|brixel install/i;
  for (let run = 0; run < 3000; run++) {
    const argv = Array.from({ length: Math.floor(random() * 7) }, () => pick(words));
    const r = parseCommandLine(argv);
    const label = `seed ${seed}, run ${run}: ${JSON.stringify(argv)}`;
    if (r.ok) {
      // The verb is the first word that is no option (or an option's value), and the rest follows it.
      assert.ok(!r.value.verb.startsWith("--"), label);
      assert.deepEqual(argv.slice(argv.length - r.value.args.length), r.value.args, label);
      assert.equal(argv[argv.length - r.value.args.length - 1], r.value.verb, label);
      assert.ok(/^[A-Za-z0-9._-]{1,64}$/.test(r.value.options.session), label);
      assert.ok(r.value.options.maxOutput === null || r.value.options.maxOutput >= 1, label);
    } else {
      // An error is one clean line that names no missing browser.
      assert.doesNotMatch(r.error, invisible, label);
      assert.doesNotMatch(r.error, reserved, label);
      assert.ok(r.error.length < 400, label);
    }
  }
});
